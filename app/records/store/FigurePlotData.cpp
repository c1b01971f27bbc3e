// SPDX-License-Identifier: MIT
// One figure of many stored measurements against a label.
#include "FigurePlotData.h"

#include "StoredFigures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace {

// Accepts only text that is a finite number from its first character to its last: "2.5" and "1e3"
// give values, while "", "3x", " 4", "inf" and "nan" give none.
std::optional<double> numberIn(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// True for an empty list, since all_of finds no value to refuse, and false as soon as one value,
// even a blank one, is no number.
bool allNumbers(const std::vector<std::string>& values) {
    return std::all_of(values.begin(), values.end(),
                       [](const std::string& v) { return numberIn(v).has_value(); });
}

// Numbers in numeric order ("2" before "10"), otherwise text order.
void sortValues(std::vector<std::string>& values) {
    // The numeric comparator can dereference numberIn without a check because allNumbers has just
    // shown that every value parses.
    if (allNumbers(values))
        std::sort(values.begin(), values.end(),
                  [](const std::string& a, const std::string& b) { return *numberIn(a) < *numberIn(b); });
    else
        std::sort(values.begin(), values.end());
}

} // namespace

FigurePlotData figurePlotData(const std::vector<StoredMeasurement>& measurements, const std::string& xLabel,
                              const std::string& figure, const std::string& groupLabel) {
    FigurePlotData plot;
    plot.xTitle = xLabel;
    plot.yTitle = figureCaption(figure);
    plot.groupTitle = groupLabel;
    std::vector<const StoredMeasurement*> used;
    std::vector<std::string> xValues, groups;
    // Only measurements with both the x label and the figure are plotted; the others are only
    // counted.
    for (const StoredMeasurement& m : measurements) {
        const auto x = m.labels.find(xLabel);
        if (x == m.labels.end() || m.figures.count(figure) == 0) {
            ++plot.skipped;
            continue;
        }
        used.push_back(&m);
        xValues.push_back(x->second);
        // Without a group label, or when a measurement lacks it, the group is "", so all such
        // measurements share one series.
        const auto g = groupLabel.empty() ? m.labels.end() : m.labels.find(groupLabel);
        groups.push_back(g == m.labels.end() ? std::string() : g->second);
    }
    // Decided only over the plotted values; with none plotted the list is empty and the axis
    // counts as numeric.
    const bool numeric = allNumbers(xValues);
    std::vector<std::string> categories = xValues;
    sortValues(categories);
    // std::unique removes only neighbouring repeats, so it needs the sort first.
    categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
    if (!numeric)
        plot.categories = categories;
    std::vector<std::string> groupOrder = groups;
    sortValues(groupOrder);
    groupOrder.erase(std::unique(groupOrder.begin(), groupOrder.end()), groupOrder.end());
    for (const std::string& g : groupOrder)
        plot.series.push_back({g, {}});
    for (size_t i = 0; i < used.size(); ++i) {
        FigurePlotPoint p;
        // A category's x is its position in the sorted, deduplicated list: values "b", "a", "b"
        // give categories a, b and x values 1, 0, 1.
        p.x = numeric ? *numberIn(xValues[i])
                      : static_cast<double>(std::find(categories.begin(), categories.end(), xValues[i]) -
                                            categories.begin());
        p.y = used[i]->figures.at(figure);
        if (auto interval = used[i]->intervals.find(figure); interval != used[i]->intervals.end()) {
            p.hasInterval = true;
            p.low = interval->second.first;
            p.high = interval->second.second;
        }
        // Every group value is in groupOrder because that list was built from the same values, so
        // the index is always in range.
        const auto series = std::find(groupOrder.begin(), groupOrder.end(), groups[i]) - groupOrder.begin();
        plot.series[static_cast<size_t>(series)].points.push_back(p);
    }
    // Stable, so points with equal x keep the order of their measurements.
    for (FigurePlotSeries& s : plot.series)
        std::stable_sort(s.points.begin(), s.points.end(),
                         [](const FigurePlotPoint& a, const FigurePlotPoint& b) { return a.x < b.x; });
    return plot;
}
