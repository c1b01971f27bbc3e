// SPDX-License-Identifier: MIT
// What the desktop program's Results window lists of a store and how it picks a measurement's log: plain
// functions, so that the window only shows them.
#pragma once

#include "ResultStore.h"

#include <string>
#include <vector>

// The headings of the listing's columns.
std::vector<std::string> resultsColumns();
// One measurement's cells under resultsColumns(): id, start time, labels ("lane=0, temperature=25"),
// status, the fit that made the figures, TJ, DJ, RJ sigma and eye opening in ps as the pages show figures (""
// where there is none).
std::vector<std::string> resultsRow(const StoredMeasurement& measurement);

// A filter typed as "LABEL=VALUE", several separated by spaces or commas; empty lets all through. Throws
// std::invalid_argument naming the part that is not LABEL=VALUE.
StoreFilter labelFilter(const std::string& text);

// The log to read a stored measurement from: its own log file when it is still there unchanged (its
// SHA-256 as stored), otherwise a copy of the stored text written to a new file in `folder`. Throws
// std::runtime_error when the copy cannot be written.
std::string storedLogPath(const StoredMeasurement& measurement, const std::string& folder);
