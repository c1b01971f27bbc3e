// SPDX-License-Identifier: MIT
// The program-wide state, created once and passed by reference to every part that reads or writes it.
#pragma once

#include "ConnectionState.h"
#include "FitIntervals.h"
#include "FitMethod.h"
#include "FitResults.h"
#include "GoodnessOfFit.h"
#include "MeasurementRecord.h"

#include <string>
#include <vector>

// One fit of the measurement with what qualifies it.
struct QualifiedFit {
    FitMethod method;
    FitResults fit;
    FitIntervals intervals;
    GoodnessOfFit goodness{};
};

struct ProgramState {
    MeasurementRecord record;
    FitResults fit;
    ConnectionState connection;
    FitMethod fitMethod; // the user's choice for the session; not part of a log file
    // Errors counted for each stored point by the session's last run; not known for a file read back.
    ErrorCounts errorCounts;
    // The 95 % intervals of the last fit.
    FitIntervals intervals;
    // The goodness of fit of each edge of the last fit.
    GoodnessOfFit goodness{};
    // The same points by the other fit (besideFitMethod of fitMethod), so that the part of a difference
    // that is the model's shows beside the figures.
    QualifiedFit beside{};
};

// The counts behind the intervals and the goodness of fit: the run's, or for a file's points the fewest
// they can have been measured with.
ErrorCounts countsFor(const ProgramState& state, KelvaneLibrary& kelvane);

// The intervals of the fit the state holds, by `resamples` refits: from the counts of the run that
// measured it, or the least counts a file's points can have had.
FitIntervals intervalsFor(const ProgramState& state, KelvaneLibrary& kelvane, int resamples = 1000);

// The standard fit and the exact fit of the two the state holds, the user's and the one beside it.
struct FitPair {
    QualifiedFit standard;
    QualifiedFit exact; // the exact Gaussian fit, or the density-fitted one when that is the user's
};
FitPair fitPair(const ProgramState& state);

// "the standard fit's TJ differs from the exact fit's by 0.57 ps, more than its interval" when the exact
// fit's TJ lies outside the standard fit's 95 % interval; empty when it does not, or either has none.
std::string fitDifferenceWarning(const ProgramState& state);

// What qualifies the figures, each a sentence without a box to click away: an edge its Gaussian tail
// does not describe, and a difference between the two fits beyond the interval.
std::vector<std::string> fitWarnings(const ProgramState& state);
