// SPDX-License-Identifier: MIT
// A second measurement read from a log file only to be drawn over the current one for comparison: its
// own record, fit and chart series, apart from everything the pages show.
#pragma once

#include "BathtubChartModel.h"
#include "FitMethod.h"
#include "KelvaneLibrary.h"
#include "Messenger.h"

#include <memory>
#include <optional>
#include <string>

struct OverlayMeasurement {
    std::string name;                    // the file's name, without its folder
    std::optional<double> totalJitterPS; // none when its fit gave no figures
    // Its measured points (series 0 and 1) and fitted curves (4 and 5), as the current chart holds them.
    std::unique_ptr<BathtubChartModel> chart;
};

// Reads and fits `path` as "Read From File" does, warnings suppressed, with `method`. A file that cannot
// be read whole shows the reader's message and gives none.
std::optional<OverlayMeasurement> readOverlay(const std::string& path, const FitMethod& method,
                                              KelvaneLibrary& kelvane, Messenger& messenger);
