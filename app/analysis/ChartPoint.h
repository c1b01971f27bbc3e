// SPDX-License-Identifier: MIT
// A point of a bathtub curve, as the fit gives its curves and the chart holds its series.
#pragma once

// 32-bit floats: the precision the chart stores.
struct ChartPoint {
    float x = 0; // unit intervals
    float y = 0; // BER
};
