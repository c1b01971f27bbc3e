// SPDX-License-Identifier: MIT
// The summary of a batch analysis: one comma-separated row per log file, figures and what went wrong.
#pragma once

#include "ProgramState.h"

#include <string>
#include <vector>

// The header row.
std::string summaryHeader();

// The row of one file: its name, frequency, TJ, DJ, RJ sigma, eye opening, both coefficients of
// determination, both point counts, the 95 % intervals, the fit, whether it was read, and its messages.
// Figures are empty for a file that could not be read. Fields holding a comma, a quote or a line break
// are quoted.
std::string summaryRow(const std::string& path, bool read, const ProgramState& state,
                       const std::vector<std::string>& messages);
