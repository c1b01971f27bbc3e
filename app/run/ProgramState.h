// SPDX-License-Identifier: MIT
// The program-wide state, created once and passed by reference to every part that reads or writes it.
#pragma once

#include "ConnectionState.h"
#include "FitIntervals.h"
#include "FitMethod.h"
#include "FitResults.h"
#include "MeasurementRecord.h"

struct ProgramState {
    MeasurementRecord record;
    FitResults fit;
    ConnectionState connection;
    FitMethod fitMethod; // the user's choice for the session; not part of a log file
    // Errors counted for each stored point by the session's last run; not known for a file read back.
    ErrorCounts errorCounts;
    // The 95 % intervals of the last fit.
    FitIntervals intervals;
};

// The counts behind the record's points: the run's, or the least a file's points can have had.
ErrorCounts countsFor(const ProgramState& state, KelvaneLibrary& kelvane);

// The intervals of the fit the state holds, by `resamples` refits: from the counts of the run that
// measured it, or the least counts a file's points can have had.
FitIntervals intervalsFor(const ProgramState& state, KelvaneLibrary& kelvane, int resamples = 1000);
