// SPDX-License-Identifier: MIT
// A results plot's data as JSON.
#include "FigurePlotJson.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

// ordered_json keeps the keys in the order they are set here.
std::string figurePlotJson(const FigurePlotData& plot) {
    nlohmann::ordered_json j;
    j["xTitle"] = plot.xTitle;
    j["yTitle"] = plot.yTitle;
    j["groupTitle"] = plot.groupTitle;
    j["categories"] = plot.categories;
    j["skipped"] = plot.skipped;
    // Set before the loop so that "series" is written as an array even when there are no series.
    j["series"] = nlohmann::ordered_json::array();
    for (const FigurePlotSeries& s : plot.series) {
        nlohmann::ordered_json points = nlohmann::ordered_json::array();
        for (const FigurePlotPoint& p : s.points) {
            nlohmann::ordered_json point = {{"x", p.x}, {"y", p.y}};
            // "low" and "high" are written only together, and the reader takes a point to have an
            // interval exactly when "low" is present.
            if (p.hasInterval) {
                point["low"] = p.low;
                point["high"] = p.high;
            }
            points.push_back(point);
        }
        j["series"].push_back({{"group", s.group}, {"points", points}});
    }
    // Labels come from the store as they were typed; bytes that are no UTF-8 are drawn as U+FFFD anyway.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

FigurePlotData figurePlotFromJson(const std::string& text) {
    try {
        // A parse error, a missing key or a value of the wrong type all throw
        // nlohmann::json::exception, which the handler below turns into std::invalid_argument.
        const nlohmann::json j = nlohmann::json::parse(text);
        FigurePlotData plot;
        plot.xTitle = j.at("xTitle").get<std::string>();
        plot.yTitle = j.at("yTitle").get<std::string>();
        plot.groupTitle = j.at("groupTitle").get<std::string>();
        plot.categories = j.at("categories").get<std::vector<std::string>>();
        plot.skipped = j.at("skipped").get<int>();
        for (const nlohmann::json& s : j.at("series")) {
            FigurePlotSeries& series = plot.series.emplace_back();
            series.group = s.at("group").get<std::string>();
            for (const nlohmann::json& p : s.at("points")) {
                FigurePlotPoint& point = series.points.emplace_back();
                point.x = p.at("x").get<double>();
                point.y = p.at("y").get<double>();
                point.hasInterval = p.contains("low");
                if (point.hasInterval) {
                    point.low = p.at("low").get<double>();
                    point.high = p.at("high").get<double>();
                }
            }
        }
        // figurePlotData gives no series when no measurement has the label and the figure, so such
        // a plot is written out but refused on reading.
        if (plot.series.empty())
            throw std::invalid_argument("the plot has no series");
        return plot;
    } catch (const nlohmann::json::exception& e) {
        throw std::invalid_argument(std::string("the plot's data cannot be read: ") + e.what());
    }
}
