// SPDX-License-Identifier: MIT
// The headline figures' names and captions.
#include "StoredFigures.h"

#include <algorithm>
#include <cctype>

const std::vector<StoredFigure>& headlineFigures() {
    static const std::vector<StoredFigure> figures = {
        {"totalJitterPS", "TJ", "TJ (ps)"},
        {"deterministicJitterPS", "DJ", "DJ (ps)"},
        {"randomJitterSigmaPS", "RJ", "RJ sigma (ps)"},
        {"eyeOpeningPS", "EYE", "Eye opening (ps)"},
    };
    return figures;
}

std::optional<std::string> figureNamed(const std::string& given) {
    // The best estimate's figures go by the same names after "best.".
    const std::string best = kBestFigurePrefix;
    if (given.size() > best.size() && given.compare(0, best.size(), best) == 0)
        if (const std::optional<std::string> name = figureNamed(given.substr(best.size())))
            return best + *name;
    std::string upper = given;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    for (const StoredFigure& f : headlineFigures())
        if (upper == f.shortName || given == f.name)
            return std::string(f.name);
    // The other figures `measure --json` reports, which a store may hold too.
    static const char* const others[] = {"totalJitterUI",          "eyeOpeningUI", "randomJitterPS",
                                         "optimumSamplingPointPS", "optimumBER",   "optimumQ"};
    for (const char* name : others)
        if (given == name)
            return std::string(name);
    return std::nullopt;
}

std::string figureCaption(const std::string& name) {
    for (const StoredFigure& f : headlineFigures()) {
        if (name == f.name)
            return f.caption;
        if (name == kBestFigurePrefix + std::string(f.name))
            return std::string("best ") + f.caption;
    }
    return name;
}
