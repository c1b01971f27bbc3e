// SPDX-License-Identifier: MIT
// The headline figures a store keeps: their names as `measure --json` gives them, the short names a user
// may type, and their captions.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct StoredFigure {
    const char* name;      // as `measure --json` names it: "totalJitterPS"
    const char* shortName; // "TJ"
    const char* caption;   // "TJ (ps)"
};

// What a store puts before the best estimate's figure names: "best.totalJitterPS".
inline constexpr const char* kBestFigurePrefix = "best.";

// TJ, DJ, RJ sigma and the eye opening, in that order.
const std::vector<StoredFigure>& headlineFigures();

// The JSON name of a figure given by its short name (TJ, DJ, RJ, EYE, in any case) or by any JSON name a
// figure may be stored under, either after kBestFigurePrefix for the best estimate's ("best.TJ" gives
// "best.totalJitterPS"); none for anything else.
std::optional<std::string> figureNamed(const std::string& given);

// "TJ (ps)" for a headline figure, "best TJ (ps)" for the best estimate's, the name itself for any other.
std::string figureCaption(const std::string& name);
