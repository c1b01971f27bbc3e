// SPDX-License-Identifier: MIT
// The program-wide state, created once and passed by reference to every part that reads or writes it.
#pragma once

#include "ConnectionState.h"
#include "FitMethod.h"
#include "FitResults.h"
#include "MeasurementRecord.h"

struct ProgramState {
    MeasurementRecord record;
    FitResults fit;
    ConnectionState connection;
    FitMethod fitMethod; // the user's choice for the session; not part of a log file
};
