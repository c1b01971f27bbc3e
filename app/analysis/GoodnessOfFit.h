// SPDX-License-Identifier: MIT
// How well each fitted edge describes its points, beyond the coefficient of determination: the
// count-weighted residual sum of squares in Q-space, its degrees of freedom and its p-value.
#pragma once

#include "BathtubFit.h"
#include "FitIntervals.h"
#include "FitMethod.h"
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

// The goodness of fit of each edge of a fit that ran to its end (`outcome.results.curvesFitted`): each
// point's residual in Q, over the standard deviation its counts give its Q.
GoodnessOfFit goodnessOfFit(const MeasurementRecord& record, const FitOutcome& outcome,
                            const FitMethod& method, const ErrorCounts& counts);

// "the Gaussian tail does not describe this edge's points (p = 2.1E-05)" for an edge below
// kPoorFitPValue, prefixed with the edge ("left edge: ..."); empty otherwise.
std::string poorFitWarning(const char* edge, const EdgeGoodness& goodness);
