// SPDX-License-Identifier: MIT
// How far the fit reaches beyond what was measured.
#include "ExtrapolationDepth.h"

#include "NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Finds the lowest BER above 0 among the first count rows (no more than the table holds), skipping
// zero BERs, and gives log10 of it over the limit: a lowest BER of 1e-6 against a limit of 1e-12
// gives 6 decades.
std::optional<double> decades(const double (&table)[kPointTableRows][3], int count, double limit) {
    double lowest = 0;
    for (int i = 0; i < std::min(count, kPointTableRows); ++i)
        if (const double b = table[i][1]; b > 0 && (lowest == 0 || b < lowest))
            lowest = b;
    if (!(lowest > 0 && limit > 0))
        return std::nullopt;
    return std::log10(lowest / limit);
}

} // namespace

ExtrapolationDepth extrapolationDepth(const MeasurementRecord& r, const FitResults& fit) {
    if (!hasJitterFigures(fit))
        return {};
    const double limit = r.setup.extrapolationLimit;
    return {decades(r.leftEdgePoints, r.leftPointCount, limit),
            decades(r.rightEdgePoints, r.rightPointCount, limit)};
}

std::string deepExtrapolationWarning(const ExtrapolationDepth& depth) {
    std::string warning;
    for (const auto& [decadesBeyond, side] :
         {std::pair{depth.leftDecades, "left"}, std::pair{depth.rightDecades, "right"}}) {
        // Only depths strictly above the threshold warn, so exactly 5 decades gives no text.
        if (!decadesBeyond || !(*decadesBeyond > kDeepExtrapolationDecades))
            continue;
        // The first deep edge opens the sentence, and a second is joined to it with a semicolon.
        warning += std::string(warning.empty() ? "The fit extrapolates " : "; ") +
                   formatGrouped(*decadesBeyond, 2) + " decades below the lowest BER measured on the " +
                   side + " edge";
    }
    return warning;
}
