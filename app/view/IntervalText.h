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

// What every 95 % interval covers: the counting noise of the points. Not what the fit's model misses,
// which is why the other fit's figures stand beside them.
inline constexpr const char* kIntervalsCover = "counting noise only";

// "95 % intervals cover counting noise only, not the bias of the fit's model."
std::string intervalCoverageNote();
