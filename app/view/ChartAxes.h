// SPDX-License-Identifier: MIT
// The bathtub chart's vertical axis in either view, the marks of the Q view, and the cursor's text:
// what the chart widget draws, worked out without a display.
#pragma once

#include <string>
#include <vector>

// Where a BER sits on the vertical axis: the BER itself on the logarithmic axis, or -Q, the Gaussian
// tail quantile drawn downwards, in the Q view. A BER of 0 or below, or of 1 and above, has no place in
// the Q view: NaN.
double chartAxisValue(double ber, bool qScale);
// The BER at a position on the vertical axis of either view.
double berAtChartAxis(double axisValue, bool qScale);

// An exponent in superscript characters, UTF-8 ("⁻³" for -3).
std::string superscriptExponent(int exponent);

struct AxisTick {
    double value = 0;  // position on the Q view's axis (-Q)
    std::string label; // UTF-8
};

// The Q view's marks: where the BER passes each decade from 1e-1 to 1e-15, written as the log axis
// writes them ("10⁻³"), and BER 0.5 ("0.5").
std::vector<AxisTick> qAxisTicks();

// The prompt the cursor shows at (x UI, y BER), e.g. "0.5000 UI, BER 1.00E-09", with its Q in the Q view:
// "0.5000 UI, BER 1.00E-09, Q 6.00". With the bit period of the measurement on show (above 0), the delay
// there follows the UI: "0.5000 UI, 1,050.00 ps, BER 1.00E-09", the delay being
// UI * bitPeriodPS + eyeCrossingPS, as the instrument and the data page count it.
std::string cursorPromptText(double xUI, double yBER, bool qScale, double bitPeriodPS = 0,
                             double eyeCrossingPS = 0);
