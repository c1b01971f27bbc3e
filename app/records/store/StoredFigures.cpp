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

namespace {

// A figure by its name or short name, without the best estimate's prefix.
std::optional<std::string> plainFigureNamed(const std::string& given) {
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

} // namespace

std::optional<std::string> figureNamed(const std::string& given) {
    // The best estimate's figures go by the same names after "best.", in any case as the short names.
    const std::string best = kBestFigurePrefix;
    const bool prefixed =
        given.size() > best.size() && std::equal(best.begin(), best.end(), given.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
    if (!prefixed)
        return plainFigureNamed(given);
    if (const std::optional<std::string> name = plainFigureNamed(given.substr(best.size())))
        return best + *name;
    return std::nullopt;
}

std::string figureCaption(const std::string& name) {
    for (const StoredFigure& f : headlineFigures()) {
        if (name == f.name)
            return f.caption;
        if (name == kBestFigurePrefix + std::string(f.name)) {
            // "best TJ (ps)", "best eye opening (ps)": a word, unlike a short name, goes on in lower case.
            std::string caption = f.caption;
            if (caption.size() > 1 && std::islower(static_cast<unsigned char>(caption[1])))
                caption[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(caption[0])));
            return "best " + caption;
        }
    }
    return name;
}
