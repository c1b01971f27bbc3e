// SPDX-License-Identifier: MIT
// The program-wide measurement state, created once and passed by reference to every part that reads or
// writes it.
#pragma once

#include "FitResults.h"
#include "MeasurementRecord.h"

struct ProgramState {
    MeasurementRecord record;
    FitResults fit;
};
