// SPDX-License-Identifier: MIT
// How well each fitted edge describes its points, beyond the coefficient of determination: the
// count-weighted residual sum of squares in Q-space, its degrees of freedom and its p-value.
#pragma once

#include "BathtubFit.h"
#include "FitIntervals.h"
#include "FitMethod.h"
#include "KelvaneLibrary.h"
#include "MeasurementRecord.h"

#include <string>

struct EdgeGoodness {
    bool known = false; // too few points for any degree of freedom leaves it unknown
    double chiSquare = 0;
    int dof = 0;
    double pValue = 1;
};

struct GoodnessOfFit {
    EdgeGoodness left;
    EdgeGoodness right;
};

// Below this p-value an edge's points are not described by the fitted Gaussian tail.
inline constexpr double kPoorFitPValue = 0.001;

// The chance that a chi-square variable of `dof` degrees of freedom exceeds `chiSquare`: the upper
// regularized incomplete gamma function Q(dof / 2, chiSquare / 2). 1 for chiSquare <= 0.
double chiSquareUpperTail(double chiSquare, int dof);

// The goodness of fit of each edge of a fit that ran to its end (`outcome.results.curvesFitted`), with
// `record` as it was fitted: each point's residual in Q from the straight line that fits the points best
// by their counts, over the standard deviation its counts give its Q (var(ln BER) = 1 / errors, carried
// through the fit's own Q transform, at the edge's fitted density for the density-fitted fit). It asks
// whether the fit's model of an edge describes the points, wherever the unweighted line was drawn. The
// points are those the fit used; one without counted errors tells nothing and is left out. The degrees
// of freedom are the points less the parameters fitted per edge: 2, or 3 for the density-fitted fit.
// For a file the counts are the fewest the points can have had, so its p-values err on the high side.
GoodnessOfFit goodnessOfFit(const MeasurementRecord& record, const FitOutcome& outcome,
                            const FitMethod& method, const ErrorCounts& counts, KelvaneLibrary& kelvane);

// "the Gaussian tail does not describe this edge's points (p = 2.1E-05)" for an edge below
// kPoorFitPValue, prefixed with the edge ("left edge: ..."); empty otherwise.
std::string poorFitWarning(const char* edge, const EdgeGoodness& goodness);

// A p-value as the pages show it: "0.031", two significant digits, down to kPoorFitPValue; "2.1E-05"
// below it; "< 1E-300" below what is worth telling apart.
std::string pValueText(double p);

// "chi-square 12.34, 5 degrees of freedom, p = 0.031" as the pages show an edge's goodness of fit; empty
// when it is unknown.
std::string goodnessText(const EdgeGoodness& goodness);
