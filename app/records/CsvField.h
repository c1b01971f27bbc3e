// SPDX-License-Identifier: MIT
// One field of a comma-separated file, as every CSV file the program writes quotes it.
#pragma once

#include <string>

// `text` as one CSV field: as it is, or in double quotes (doubled inside) when it holds a comma, a quote or
// a line break. Text a spreadsheet would run as a formula (it starts with =, +, -, @, a tab or a carriage
// return and is no number) gets a leading apostrophe, so that a label or a message written by anyone
// who writes to a store is shown as text, never run; a number ("-2.5", "1,234.50", "1E-12") stays a
// number.
std::string csvField(const std::string& text);
