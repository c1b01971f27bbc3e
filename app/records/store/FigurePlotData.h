// SPDX-License-Identifier: MIT
// One figure of many stored measurements against one of their labels, grouped by another: what a results
// plot draws, worked out without any chart.
#pragma once

#include "ResultStore.h"

#include <string>
#include <vector>

struct FigurePlotPoint {
    double x = 0; // the label's value, or the category's position from 0 when the axis has categories
    double y = 0; // the figure, in its unit
    bool hasInterval = false;
    double low = 0, high = 0; // its 95 % interval
    bool operator==(const FigurePlotPoint&) const = default;
};

struct FigurePlotSeries {
    std::string group;                   // the group label's value; empty without a group label
    std::vector<FigurePlotPoint> points; // in x order
    bool operator==(const FigurePlotSeries&) const = default;
};

struct FigurePlotData {
    std::string xTitle;                   // the x label's name
    std::string yTitle;                   // the figure's caption, with its unit
    std::string groupTitle;               // the group label's name; empty for one series
    std::vector<std::string> categories;  // the x axis's categories, in order; empty for a numeric axis
    std::vector<FigurePlotSeries> series; // in group order (numeric groups in numeric order)
    int skipped = 0;                      // measurements without the x label or without the figure
    bool operator==(const FigurePlotData&) const = default;
};

// The plot of `figure` (a JSON name) against label `xLabel`, one series per value of `groupLabel` (or one
// series when it is empty). A label whose every value is a number gives a numeric axis, sorted; otherwise
// its values are categories in their natural order.
FigurePlotData figurePlotData(const std::vector<StoredMeasurement>& measurements, const std::string& xLabel,
                              const std::string& figure, const std::string& groupLabel);
