// SPDX-License-Identifier: MIT
// How far the fit reaches beyond what was measured: the decades of BER from each edge's lowest measured
// BER down to the extrapolation limit.
#pragma once

#include "FitResults.h"
#include "MeasurementRecord.h"

#include <optional>
#include <string>

struct ExtrapolationDepth {
    std::optional<double> leftDecades; // none without a measured BER above 0 or a limit above 0
    std::optional<double> rightDecades;
};

// Beyond this many decades a figure rests more on the Gaussian model than on the measurement.
inline constexpr double kDeepExtrapolationDecades = 5;

// None for either edge when the fit has no jitter figures: nothing was extrapolated to.
ExtrapolationDepth extrapolationDepth(const MeasurementRecord& record, const FitResults& fit);

// The warning for an edge extrapolated deeper than kDeepExtrapolationDecades, or empty text:
// "The fit extrapolates 6.3 decades below the lowest BER measured on the left edge".
std::string deepExtrapolationWarning(const ExtrapolationDepth& depth);
