// SPDX-License-Identifier: MIT
// One fit of a measurement with what qualifies it (its 95 % intervals and each edge's goodness of fit),
// and the best estimate: the most faithful fit the points support, with what it assumes.
#pragma once

#include "BathtubFit.h"
#include "FitIntervals.h"
#include "FitMethod.h"
#include "FitResults.h"
#include "GoodnessOfFit.h"
#include "KelvaneLibrary.h"
#include "MeasurementRecord.h"

#include <optional>
#include <string>
#include <vector>

struct QualifiedFit {
    FitMethod method;
    FitResults fit;
    FitIntervals intervals;
    GoodnessOfFit goodness{};
};

// How every view names the headline figures of a fit: TJ, DJ, RJ sigma and the eye opening, in that order.
struct HeadlineName {
    const char* name;    // as JSON and the store name it: "totalJitterPS"
    const char* caption; // "TJ (ps):", "eye opening (ps):": to follow a name or to stand first, capitalised
    const char* title;   // as the CSV export titles it: "Total Jitter"
};
inline constexpr HeadlineName kHeadlineNames[] = {
    {"totalJitterPS", "TJ (ps):", "Total Jitter"},
    {"deterministicJitterPS", "DJ (ps):", "Deterministic Jitter"},
    {"randomJitterSigmaPS", "RJ sigma (ps):", "Random Jitter Sigma"},
    {"eyeOpeningPS", "eye opening (ps):", "Eye Opening"},
};

// One headline figure of a fit and its 95 % interval.
struct HeadlineFigure {
    HeadlineName names;
    double value;                     // ps
    std::optional<Interval> interval; // none when the fit's intervals are unknown
};

// The figures of kHeadlineNames of a fit, in that order; none when it gave no jitter figures.
std::vector<HeadlineFigure> headlineFigures(const QualifiedFit& q);

// Qualifies `outcome`, the fit of `record` by `method`: each edge's goodness of fit, and the intervals by
// `resamples` refits when it gave jitter figures. `record` is as it was fitted.
QualifiedFit qualifyFit(const MeasurementRecord& record, const FitOutcome& outcome, const FitMethod& method,
                        const ErrorCounts& counts, KelvaneLibrary& kelvane, int resamples);

struct BestEstimate {
    bool available = false; // a fit with jitter figures; otherwise `reason` says why there is none
    QualifiedFit qualified; // its method says which fit it is
    std::string assumptions;
    std::string reason;
    // Why the density-fitted tails are not the estimate, when it is the exact fit at an assumed density.
    std::string densityNotFitted;
    // Its fitted curves, x in UI and y the BER, as a fit's own (FitOutcome).
    std::vector<ChartPoint> leftCurve, rightCurve;
};

// The most faithful fit the points support: Gaussian tails with each edge's transition density fitted
// where both edges give figures that way, otherwise the exact Gaussian fit of a dual-Dirac eye at
// `assumedDensity`, otherwise none. A fit already qualified among `known` is taken as it is rather than
// done again. `record` is as the fits see it: its bit period and eye crossing derived.
BestEstimate bestEstimate(const MeasurementRecord& record, const ErrorCounts& counts, double assumedDensity,
                          const std::vector<const QualifiedFit*>& known, KelvaneLibrary& kelvane,
                          int resamples);

// What a fit assumes of the eye, as a sentence without its full stop: for the exact fit at an assumed
// density, checked against the density-fitted tails of `best` where they were fitted.
std::string fitAssumptions(const FitMethod& method, const FitResults& fit, const BestEstimate& best);

// The warning for an exact fit whose assumed transition density the points contradict (it lies outside
// the 95 % interval of the density the density-fitted tails find); empty when they do not, or cannot
// tell.
std::string densityContradictionWarning(const FitMethod& method, const BestEstimate& best);

// "the standard fit reads TJ 0.55 ps, 1.3 %, above the best estimate (Gaussian tails, density fitted)":
// how far a fit's TJ lies from the best estimate's, the part of its figures that is its model's; empty
// when it is the best estimate's own fit, or either has no figures.
std::string modelBiasNote(const FitMethod& method, const FitResults& fit, const BestEstimate& best);
