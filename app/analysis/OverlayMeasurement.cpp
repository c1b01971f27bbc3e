// SPDX-License-Identifier: MIT
// A second measurement drawn over the current one.
#include "OverlayMeasurement.h"

#include "BathtubFit.h"
#include "FitIntervals.h"
#include "LogFile.h"
#include "NumberFormat.h"
#include "PageIndicators.h"

#include <exception>
#include <filesystem>

std::optional<OverlayMeasurement> readOverlay(const std::string& path, const FitMethod& method,
                                              KelvaneLibrary& kelvane, Messenger& messenger) {
    // The record lives only for this call; BathtubFit holds references to it, to `fit` and to the
    // overlay's chart, and only the chart outlives the call.
    auto record = std::make_unique<MeasurementRecord>();
    if (!ReadDataFile(*record, path, messenger))
        return std::nullopt;
    OverlayMeasurement overlay;
    overlay.name = std::filesystem::path(path).filename().string();
    overlay.chart = std::make_unique<BathtubChartModel>();
    FitResults fit;
    // With NoPageIndicators, the overlay's fit moves no busy pointer or progress bar on the page.
    NoPageIndicators indicators;
    BathtubFit bathtubFit(*record, fit, *overlay.chart, kelvane, messenger, indicators);
    bathtubFit.followMethod(method);
    try {
        // An exception from any of the three steps drops the whole overlay after showing its text,
        // so no part-filled chart is returned.
        bathtubFit.GraphMeasurements();
        bathtubFit.CalculateCurve(true);
        bathtubFit.CalculateJitter();
    } catch (const std::exception& e) {
        messenger.showMessage(std::string("Error in read file operation: ") + e.what());
        return std::nullopt;
    }
    overlay.dataRateHz = record->Frequency;
    // Without jitter figures both fields stay empty, and the legend then shows "none".
    if (hasJitterFigures(fit)) {
        overlay.totalJitterPS = fit.totalJitterPS;
        overlay.totalJitterUI = fit.totalJitterUI;
    }
    return overlay;
}

std::string overlayLegendText(const OverlayMeasurement& o) {
    std::string tj = "none";
    // Both values are needed; if either is missing the legend still says "none".
    if (o.totalJitterPS && o.totalJitterUI)
        tj = formatGrouped(*o.totalJitterPS, 2) + " ps (" + formatGrouped(*o.totalJitterUI, 2) + " UI)";
    return "Overlay: " + o.name + ", TJ " + tj;
}

std::string overlayRateWarning(const OverlayMeasurement& o, double rateHz) {
    // No warning when either rate is zero, negative or NaN (the comparisons are then false), or
    // when the rates match exactly.
    if (!(o.dataRateHz > 0 && rateHz > 0) || o.dataRateHz == rateHz)
        return {};
    return "The overlay was measured at " + formatExponent4(o.dataRateHz) + " Hz, this measurement at " +
           formatExponent4(rateHz) + " Hz: each is drawn in unit intervals of its own bit period.";
}
