// SPDX-License-Identifier: MIT
// What the bathtub chart draws of a record and its fit: the measured points and the fitted curves.
#include "FitPlot.h"

#include "CheckedMath.h"

#include <cstddef>
#include <cstdint>
#include <utility>

void plotMeasuredPoints(const MeasurementRecord& r, BathtubChartModel& chart) {
    // Emptying first restarts usedCount, so a shorter record leaves none of the previous record's
    // points beyond its own count.
    chart.emptySeries(BathtubChartModel::Left);
    chart.emptySeries(BathtubChartModel::Right);
    const auto plot = [&](int series, const double(&table)[kPointTableRows][3], int16_t count) {
        for (int k = 0; k < count; ++k) {
            // A count above the table's rows throws before a row past the table is read; a count
            // of 0 or below plots nothing.
            if (k >= kPointTableRows)
                throw ArithmeticFault("Subscript out of range");
            // Column 0 is turned into UI by delayInUI and column 1 is taken as the BER; both are
            // narrowed to the chart's 32-bit floats.
            chart.setPoint(series, k, checked::toSingle(delayInUI(r, table[k][0])),
                           checked::toSingle(table[k][1]));
        }
    };
    plot(BathtubChartModel::Left, r.leftEdgePoints, r.leftPointCount);
    plot(BathtubChartModel::Right, r.rightEdgePoints, r.rightPointCount);
}

void plotFittedCurves(const FitOutcome& outcome, BathtubChartModel& chart) {
    for (const auto& [series, curve] : {std::pair{BathtubChartModel::LeftBT, &outcome.leftCurve},
                                        std::pair{BathtubChartModel::RightBT, &outcome.rightCurve}}) {
        // Emptied for the same reason as the measured series; setPoint drops any curve point past
        // the chart's 200 per series.
        chart.emptySeries(series);
        for (size_t k = 0; k < curve->size(); ++k)
            chart.setPoint(series, static_cast<int>(k), (*curve)[k].x, (*curve)[k].y);
    }
}
