// SPDX-License-Identifier: MIT
// A second measurement drawn over the current one.
#include "OverlayMeasurement.h"

#include "NumberFormat.h"

std::string overlayLegendText(const OverlayMeasurement& o) {
    std::string tj = "none";
    // Both figures are needed; if either one is missing, the text stays "none".
    if (o.totalJitterPS && o.totalJitterUI)
        tj = formatGrouped(*o.totalJitterPS, 2) + " ps (" + formatGrouped(*o.totalJitterUI, 2) + " UI)";
    return "Overlay: " + o.name + ", TJ " + tj + (o.fitName.empty() ? "" : ", " + o.fitName);
}

std::string overlayRateWarning(const OverlayMeasurement& o, double rateHz) {
    // The negated test gives no warning when either rate is 0, negative or NaN; the rates are
    // compared exactly, so any difference at all warns.
    if (!(o.dataRateHz > 0 && rateHz > 0) || o.dataRateHz == rateHz)
        return {};
    return "The overlay was measured at " + formatExponent4(o.dataRateHz) + " Hz, this measurement at " +
           formatExponent4(rateHz) + " Hz: each is drawn in unit intervals of its own bit period.";
}
