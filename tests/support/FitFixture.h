// SPDX-License-Identifier: MIT
// A record, fit results, chart and the real numeric library wired together for the fit's tests.
#pragma once

#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "FitResults.h"
#include "KelvaneLibrary.h"
#include "MeasurementRecord.h"
#include "Messenger.h"
#include "PageIndicators.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

// The BER whose tail quantile, by the library's quadratic-in-decades approximation, is exactly q
// (for q from 1.192 up to about 8, where the approximation turns over).
inline double berForQ(double q) {
    const double a = 0.0162, b = 0.6681, c = q - 1.192;
    const double decades = (b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
    return std::pow(10.0, -decades);
}

// Points of an ideal Gaussian edge (Q linear in delay) at the given delays.
inline std::vector<std::pair<double, double>> gaussianEdge(double meanPS, double sigmaPS,
                                                           const std::vector<double>& delays) {
    std::vector<std::pair<double, double>> points;
    for (double d : delays)
        points.emplace_back(d, berForQ(std::fabs(d - meanPS) / sigmaPS));
    return points;
}

class FitFixture : public testing::Test {
protected:
    MeasurementRecord record;
    FitResults fit;
    BathtubChartModel chart;
    KelvaneLibrary kelvane;
    RecordingMessenger messages;
    NoPageIndicators indicators;
    BathtubFit bathtubFit{record, fit, chart, kelvane, messages, indicators};

    static void fill(double (&table)[kPointTableRows][3], int16_t& count,
                     const std::vector<std::pair<double, double>>& points) {
        count = static_cast<int16_t>(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            table[i][0] = points[i].first;
            table[i][1] = points[i].second;
        }
    }

    // A 10 Gb/s eye centred at 0 ps with edges at means -45 and +45 ps, sigma 1 ps.
    void idealEye() {
        record.Frequency = 1e10;
        record.EyeWidth = 84;
        record.EyeCenter = 0;
        record.setup.upperBERLimit = 1e-3;
        record.setup.lowerBERLimit = 1e-10;
        record.setup.extrapolationLimit = 1e-12;
        record.setup.minPointsPerEdge = 4;
        record.setup.stepSizePS = 1;
        record.setup.errorsPerPoint = 10;
        record.setup.maxAccumTimeSec = 10;
        fill(record.leftEdgePoints, record.leftPointCount, gaussianEdge(-45, 1, {-42, -41, -40, -39}));
        fill(record.rightEdgePoints, record.rightPointCount, gaussianEdge(45, 1, {42, 41, 40, 39}));
    }

    void analyze(bool suppressWarnings = false) {
        bathtubFit.GraphMeasurements();
        bathtubFit.CalculateCurve(suppressWarnings);
        bathtubFit.CalculateJitter();
    }
};
