// SPDX-License-Identifier: MIT
// Whether a fit gave jitter figures, and why not.
#include "FitResults.h"

#include "NumberFormat.h"

namespace {

bool crosses(double intersectPS) {
    return intersectPS != 0 && intersectPS != kNoIntersect;
}

// "the left edge", "the right edge" or "both edges": those of the two flags that are set.
std::string edges(bool left, bool right) {
    return left && right ? "both edges" : left ? "the left edge" : "the right edge";
}

} // namespace

// An eye wider open than one bit period is no eye of the measured data rate: points of another eye, or
// a fit that went astray.
bool widerThanABitPeriod(const FitResults& f) {
    return f.rightIntersectUI - f.leftIntersectUI > 1;
}

bool hasJitterFigures(const FitResults& f) {
    return crosses(f.leftIntersectPS) && crosses(f.rightIntersectPS) && !widerThanABitPeriod(f);
}

std::string noJitterFiguresReason(const FitResults& f) {
    if (hasJitterFigures(f))
        return {};
    if (!f.curvesFitted)
        return "the fit did not complete";
    if (crosses(f.leftIntersectPS) && crosses(f.rightIntersectPS))
        return "the fitted eye opening, " + formatGrouped(f.rightIntersectUI - f.leftIntersectUI, 2) +
               " UI, is wider than one bit period: the points do not fit an eye of this data rate";
    std::string reason;
    const auto add = [&reason](const std::string& part) { reason += (reason.empty() ? "" : "; ") + part; };
    const bool leftBelow = f.leftIntersectPS == kNoIntersect, rightBelow = f.rightIntersectPS == kNoIntersect;
    const bool leftShort = f.leftIntersectPS == 0, rightShort = f.rightIntersectPS == 0;
    if (leftBelow || rightBelow)
        add("the fitted curve starts below the extrapolation limit on " + edges(leftBelow, rightBelow));
    if (leftShort || rightShort)
        add("the fitted curve does not reach the extrapolation limit on " + edges(leftShort, rightShort));
    return reason;
}

std::string noJitterFiguresText(const FitResults& fit) {
    return "No jitter figures: " + noJitterFiguresReason(fit);
}
