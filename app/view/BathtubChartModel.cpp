// SPDX-License-Identifier: MIT
// The bathtub chart's data, independent of any widget.
#include "BathtubChartModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// A bad series throws std::out_of_range, while a bad point index passed to the setters is ignored
// instead.
void checkSeries(int series) {
    if (series < 0 || series >= BathtubChartModel::kSeriesCount)
        throw std::out_of_range("Subscript out of range: chart series " + std::to_string(series));
}

} // namespace

void BathtubChartModel::setPoint(int series, int index, float x, float y) {
    checkSeries(series);
    // An index out of range is dropped without notice, unlike a bad series.
    if (index < 0 || index >= kPointsPerSeries)
        return;
    m_points[static_cast<size_t>(series)][static_cast<size_t>(index)] = {x, y};
    // usedCount is one past the highest index ever set, not the number set: setting only index 5
    // makes it 6, with indices 0 to 4 still default points.
    m_used[static_cast<size_t>(series)] = std::max(m_used[static_cast<size_t>(series)], index + 1);
}

void BathtubChartModel::setInterval(int series, int index, const BerInterval& interval) {
    checkSeries(series);
    if (index < 0 || index >= kPointsPerSeries)
        return;
    m_intervals[static_cast<size_t>(series)][static_cast<size_t>(index)] = interval;
}

const BerInterval& BathtubChartModel::interval(int series, int index) const {
    checkSeries(series);
    // .at throws std::out_of_range for a bad index here, unlike the setters.
    return m_intervals[static_cast<size_t>(series)].at(static_cast<size_t>(index));
}

const ChartPoint& BathtubChartModel::point(int series, int index) const {
    checkSeries(series);
    return m_points[static_cast<size_t>(series)].at(static_cast<size_t>(index));
}

int BathtubChartModel::usedCount(int series) const {
    checkSeries(series);
    return m_used[static_cast<size_t>(series)];
}

void BathtubChartModel::emptySeries(int series) {
    checkSeries(series);
    m_points[static_cast<size_t>(series)].fill({});
    m_intervals[static_cast<size_t>(series)].fill({});
    m_used[static_cast<size_t>(series)] = 0;
}

void BathtubChartModel::emptyAllSeries() {
    for (int series = 0; series < kSeriesCount; ++series)
        emptySeries(series);
}

// Only the Left and Right series are emptied; the observer is then told to reset the zoom and to
// redraw.
void BathtubChartModel::clearGraph() {
    emptySeries(Left);
    emptySeries(Right);
    resetZoom();
    redraw();
}

void BathtubChartModel::redraw() {
    if (m_observer)
        m_observer->chartRedrawn();
}

void BathtubChartModel::resetZoom() {
    if (m_observer)
        m_observer->chartZoomReset();
}

void BathtubChartModel::showLimits(double extrapolationLimit, double lowerBERLimit) {
    // A limit of 0 chooses the default reference line at 1e-12 with the axis floor one decade
    // below it.
    if (extrapolationLimit == 0) {
        m_referenceLine = 1e-12;
        m_yMinimum = 1e-13;
    } else {
        m_referenceLine = extrapolationLimit;
        // A lower limit of 0 (a file without one) would put the floor of a logarithmic axis at 0.
        m_yMinimum =
            (lowerBERLimit > 0 ? std::min(extrapolationLimit, lowerBERLimit) : extrapolationLimit) / 10;
    }
    // Written as !(x > 0) so that NaN falls back as well as zero or a negative value.
    if (!(m_yMinimum > 0))
        m_yMinimum = 1e-13;
}

void BathtubChartModel::showPickedLimit(double extrapolationLimit) {
    if (extrapolationLimit == 0) {
        m_referenceLine = 1e-12;
        m_yMinimum = 1e-13;
        return;
    }
    m_referenceLine = extrapolationLimit;
    // The floor only moves down, to one decade below the picked limit: with the floor at 1e-13,
    // picking 1e-13 lowers it to 1e-14, while picking 1e-10 leaves it as it is.
    if (m_yMinimum * 10 > extrapolationLimit && extrapolationLimit > 0)
        m_yMinimum = extrapolationLimit / 10;
}

namespace {

bool drawn(const ChartPoint& p) {
    // Only finite points above zero are drawn, since a BER of zero or below has no place on a
    // logarithmic axis.
    return std::isfinite(p.x) && std::isfinite(p.y) && p.y > 0;
}

} // namespace

std::vector<ChartPoint> drawnPoints(const BathtubChartModel& chart, int series) {
    std::vector<ChartPoint> points;
    for (int i = 0; i < chart.usedCount(series); ++i)
        if (const ChartPoint& p = chart.point(series, i); drawn(p))
            points.push_back(p);
    return points;
}

std::vector<ChartErrorBar> drawnErrorBars(const BathtubChartModel& chart, int series) {
    std::vector<ChartErrorBar> bars;
    for (int i = 0; i < chart.usedCount(series); ++i) {
        const ChartPoint& p = chart.point(series, i);
        if (!drawn(p))
            continue;
        const BerInterval& interval = chart.interval(series, i);
        // A point without a finite upper bound above zero gets an empty interval, so each drawn
        // point still has one bar and the bars stay in step with drawnPoints.
        bars.push_back({p, std::isfinite(interval.high) && interval.high > 0 ? interval : BerInterval{}});
    }
    return bars;
}
