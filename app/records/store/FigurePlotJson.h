// SPDX-License-Identifier: MIT
// A results plot's data as JSON: how `quindle-cli results plot` hands it to the plotting program.
#pragma once

#include "FigurePlotData.h"

#include <string>

// The plot as one JSON object; every number reads back as the same double.
std::string figurePlotJson(const FigurePlotData& plot);

// The plot `figurePlotJson` wrote; throws std::invalid_argument, saying what is wrong, for anything else.
FigurePlotData figurePlotFromJson(const std::string& text);
