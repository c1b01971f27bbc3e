// SPDX-License-Identifier: MIT
// One field of a comma-separated file, as every CSV file the program writes quotes it.
#pragma once

#include <string>

// `text` as one CSV field: as it is, or in double quotes (doubled inside) when it holds a comma, a quote or
// a line break.
std::string csvField(const std::string& text);
