// SPDX-License-Identifier: MIT
// Draws one figure of many stored measurements into a PNG or PDF file, without a window: for
// `quindle-plot`, which `quindle-cli results plot` starts.
#pragma once

#include <string>

struct FigurePlotData;

// Writes the plot to `path` (.png or .pdf, 800 x 500); an empty string when it did, otherwise why not.
// Starts Qt on the offscreen platform when no application runs and no display is set.
std::string renderResultsPlot(const FigurePlotData& plot, const std::string& path);
