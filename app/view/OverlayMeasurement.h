// SPDX-License-Identifier: MIT
// A second measurement read from a log file only to be drawn over the current one for comparison: its
// own record, fit and chart series, apart from everything the pages show.
#pragma once

#include "BathtubChartModel.h"
#include "MeasurementRecord.h"

#include <memory>
#include <optional>
#include <string>

struct OverlayMeasurement {
    std::string name;                                // the file's name, without its folder
    std::shared_ptr<const MeasurementRecord> record; // as read, to be fitted again by another fit
    std::string fitName;                             // the fit its curves and TJ are by
    double dataRateHz = 0;               // the rate it was measured at: its UI is its own bit period
    std::optional<double> totalJitterPS; // none when its fit gave no figures
    std::optional<double> totalJitterUI;
    // Its measured points (series 0 and 1) and fitted curves (4 and 5), as the current chart holds them.
    std::unique_ptr<BathtubChartModel> chart;
};

// What the legend says of an overlay: "Overlay: NAME, TJ 94.92 ps (0.24 UI), standard fit", or "TJ none".
std::string overlayLegendText(const OverlayMeasurement& overlay);

// The warning for an overlay measured at another data rate than the measurement `rateHz` it is drawn
// over, whose unit intervals are then of another length; empty when the rates agree (or one is unknown).
std::string overlayRateWarning(const OverlayMeasurement& overlay, double rateHz);
