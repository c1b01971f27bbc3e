// SPDX-License-Identifier: MIT
// The bathtub chart's data: six numbered series of points (x in UI, y = BER) held as 32-bit floats, the
// 95 % interval of each measured point's BER, the extrapolation-limit reference line and the BER axis floor.
// Widgets display it; nothing here draws.
#pragma once

#include "ChartPoint.h"
#include "CountInterval.h"

#include <array>
#include <vector>

// Who shows the chart: told when it should be drawn again and when its view returns to the full range.
class ChartObserver {
public:
    virtual void chartRedrawn() {}
    virtual void chartZoomReset() {}

protected:
    ~ChartObserver() = default;
};

class BathtubChartModel {
public:
    static constexpr int kSeriesCount = 6;
    static constexpr int kPointsPerSeries = 200;
    enum Series { Left = 0, Right = 1, LeftRejected = 2, RightRejected = 3, LeftBT = 4, RightBT = 5 };

    // Sets point `index` of a series; indexes beyond the chart's capacity are not shown and are dropped.
    void setPoint(int series, int index, float x, float y);
    const ChartPoint& point(int series, int index) const;
    // The 95 % interval of point `index`'s BER, from the counts behind it; none (high 0) until set, and
    // dropped beyond the chart's capacity as the point is. Emptying a series empties its intervals.
    void setInterval(int series, int index, const BerInterval& interval);
    const BerInterval& interval(int series, int index) const;
    // Points written to a series since it was last emptied (the highest index written, plus one).
    int usedCount(int series) const;
    // Empties every series: a new measurement starts from a blank chart.
    void emptyAllSeries();
    // Sets every point of a series to (0, 0) and forgets how many were written.
    void emptySeries(int series);
    // Empties the accepted-point series 0 and 1, returns to the full view and redraws.
    void clearGraph();

    // Tells the observer, when there is one.
    void redraw();
    void resetZoom();
    void observe(ChartObserver* observer) { m_observer = observer; }

    double referenceLineBER() const { return m_referenceLine; }
    double yMinimum() const { return m_yMinimum; }
    // The setup's view: the line at the limit and the axis a decade below the lower of the two limits
    // (a lower limit of 0 taking no part); with no limit set, the line at 1e-12 and the floor at 1e-13.
    // The floor is always above 0, as a logarithmic axis needs.
    void showLimits(double extrapolationLimit, double lowerBERLimit);
    // A newly picked limit: the line moves to it and the axis floor drops, when needed, to a decade below.
    void showPickedLimit(double extrapolationLimit);

private:
    std::array<std::array<ChartPoint, kPointsPerSeries>, kSeriesCount> m_points{};
    std::array<std::array<BerInterval, kPointsPerSeries>, kSeriesCount> m_intervals{};
    std::array<int, kSeriesCount> m_used{};
    ChartObserver* m_observer = nullptr;
    double m_referenceLine = 1e-12;
    double m_yMinimum = 1e-13;
};

// The points of one series that a chart draws: those in use (below usedCount) with a finite x and a
// finite BER above 0, in point order. The (0, 0) placeholders of an emptied series, the gaps the scan
// leaves (it writes each point number to either the accepted or the rejected series) and a BER that
// underflowed to 0 have no place on a logarithmic BER axis.
std::vector<ChartPoint> drawnPoints(const BathtubChartModel& chart, int series);

// The error bar of one drawn point: where the point is (x in UI, y = BER) and the interval of its BER.
struct ChartErrorBar {
    ChartPoint point;
    BerInterval interval;
};

// The points drawnPoints gives, in the same order, each with the interval of its BER: none (high 0) for
// a point without one (a fitted curve's, or a point whose counts are unknown).
std::vector<ChartErrorBar> drawnErrorBars(const BathtubChartModel& chart, int series);
