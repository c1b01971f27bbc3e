// SPDX-License-Identifier: MIT
// The bathtub chart's vertical axis, its Q marks and the cursor's text.
#include "ChartAxes.h"

#include "GaussianTail.h"
#include "NumberFormat.h"

#include <cmath>
#include <cstdlib>
#include <limits>

double chartAxisValue(double ber, bool qScale) {
    if (!qScale)
        return ber;
    // The negated test also sends a NaN BER to NaN, since every comparison with NaN is false.
    if (!(ber > 0 && ber < 1))
        return std::numeric_limits<double>::quiet_NaN();
    // Negated so that a smaller BER, whose quantile is larger, lies lower on the axis.
    return -gaussianTailInverse(ber);
}

double berAtChartAxis(double axisValue, bool qScale) {
    // In the Q view the axis value is negated back to the quantile before the tail is taken,
    // undoing chartAxisValue.
    return qScale ? gaussianTail(-axisValue) : axisValue;
}

std::string superscriptExponent(int exponent) {
    static const char* const kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string text = exponent < 0 ? "⁻" : "";
    // The digits of the magnitude map one by one through kDigits: -13 gives "⁻", then "¹" and "³".
    for (const char c : std::to_string(std::abs(exponent)))
        text += kDigits[c - '0'];
    return text;
}

std::vector<AxisTick> qAxisTicks() {
    std::vector<AxisTick> ticks;
    // Fifteen decade marks, from 1e-1 down to 1e-15, then 0.5 as a sixteenth.
    for (int decade = 1; decade <= 15; ++decade)
        ticks.push_back({chartAxisValue(std::pow(10.0, -decade), true), "10" + superscriptExponent(-decade)});
    ticks.push_back({chartAxisValue(0.5, true), "0.5"});
    return ticks;
}

std::string cursorPromptText(double xUI, double yBER, bool qScale, double bitPeriodPS, double eyeCrossingPS) {
    std::string text = formatGrouped(xUI, 4) + " UI";
    // For 0.5 UI, a 100 ps bit period and a 1000 ps crossing: 0.5 × 100 + 1000 = 1050 ps.
    const double delayPS = xUI * bitPeriodPS + eyeCrossingPS;
    if (bitPeriodPS > 0 && std::isfinite(delayPS))
        text += ", " + formatGrouped(delayPS, 2) + " ps";
    text += ", BER " + formatScientific(yBER);
    if (qScale)
        text += ", Q " + formatGrouped(-chartAxisValue(yBER, true), 2);
    return text;
}
