// SPDX-License-Identifier: MIT
// The record and fit results as one JSON object, numbers exact to the last bit.
#pragma once

#include "ProgramState.h"
#include "ScanReading.h"

#include <string>
#include <vector>

std::string jsonReport(const ProgramState& state, const std::vector<std::string>& messages);

// The same object for a measurement run, with the log file written, every reading the scan took and the
// seconds the scan took.
std::string measureJsonReport(const ProgramState& state, const std::vector<std::string>& messages,
                              const std::string& logFile, const std::vector<ScanReading>& readings,
                              double elapsedSec);
