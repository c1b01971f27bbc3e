// SPDX-License-Identifier: MIT
// Durations as text ("H:MM:SS", "M S", ...).
#pragma once

#include <string>

// `elapsed` is a duration in days; `formatCode` one of "D H", "D H:MM", "D HH:MM", "D H:MM:SS",
// "D HH:MM:SS", "H M", "H:MM", "H:MM:SS", "M S". Any other code gives empty text. A negative duration is
// written as its magnitude with a leading "-".
std::string FormatElapsedTime(double elapsed, const std::string& formatCode);
