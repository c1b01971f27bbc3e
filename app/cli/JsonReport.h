// SPDX-License-Identifier: MIT
// The record and fit results as one JSON object, numbers exact to the last bit.
#pragma once

#include "ProgramState.h"

#include <string>
#include <vector>

std::string jsonReport(const ProgramState& state, const std::vector<std::string>& messages);
