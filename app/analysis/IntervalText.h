// SPDX-License-Identifier: MIT
// The 95 % intervals as the pages show them.
#pragma once

#include "FitIntervals.h"

#include <string>

// "42.43 – 43.16": low and high in "##,##0.00".
std::string intervalText(const Interval& interval);

// What the pages say under the intervals: that they are conservative for a file's points, or why there
// are none; empty when there is nothing to add.
std::string intervalNote(const FitIntervals& intervals);
