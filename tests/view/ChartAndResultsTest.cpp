// SPDX-License-Identifier: MIT
// The chart model's limits and capacity, the points and curves plotted into it, its axes and cursor
// text, and the results page's texts.
#include "BathtubChartModel.h"
#include "ChartAxes.h"
#include "FitPlot.h"
#include "GaussianTail.h"
#include "RecordBuilder.h"
#include "ResultsTable.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

namespace {

// Per the cases, the floor sits one decade below the smaller of the two limits, and the line sits
// at the first: (1e-12, 1e-9) gives a floor of 1e-13, and (1e-6, 1e-9) gives 1e-10. With a first
// limit of 0, the expected line is 1e-12 and the floor 1e-13, not the values left by the call
// before.
TEST(BathtubChartModel, SetupLimitsPlaceTheLineAndTheFloor) {
    BathtubChartModel chart;
    chart.showLimits(1e-12, 1e-9);
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-13);
    EXPECT_DOUBLE_EQ(chart.referenceLineBER(), 1e-12);
    chart.showLimits(1e-6, 1e-9);
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-10);
    chart.showLimits(0, 1e-9);
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-13);
    EXPECT_DOUBLE_EQ(chart.referenceLineBER(), 1e-12);
    // A lower limit of 0 takes no part: the floor is a decade below the limit, never 0.
    chart.showLimits(1e-14, 0);
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-15);
    chart.showLimits(1e-9, 0);
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-10);
}

// Only written points with a positive, finite BER are drawn. Left has points 1 and 3 written, so
// two are drawn, in index order. Of LeftBT's four points, only the 1e-9 point survives; 0, -1 and
// NaN have no place on a log axis.
TEST(BathtubChartModel, DrawsOnlyWrittenPointsALogAxisCanShow) {
    BathtubChartModel chart;
    // The scan writes point numbers to the accepted or the rejected series: gaps in both.
    chart.setPoint(BathtubChartModel::Left, 1, 0.11f, 1e-4f);
    chart.setPoint(BathtubChartModel::LeftRejected, 0, 0.10f, 0.5f);
    chart.setPoint(BathtubChartModel::Left, 3, 0.13f, 1e-6f);
    chart.setPoint(BathtubChartModel::LeftBT, 0, 0.2f, 1e-9f);
    chart.setPoint(BathtubChartModel::LeftBT, 1, 0.22f, 0.0f);  // underflowed
    chart.setPoint(BathtubChartModel::LeftBT, 2, 0.24f, -1.0f); // a failed reading's value
    chart.setPoint(BathtubChartModel::LeftBT, 3, 0.26f, std::numeric_limits<float>::quiet_NaN());
    const std::vector<ChartPoint> left = drawnPoints(chart, BathtubChartModel::Left);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_FLOAT_EQ(left[0].x, 0.11f);
    EXPECT_FLOAT_EQ(left[1].x, 0.13f);
    EXPECT_EQ(drawnPoints(chart, BathtubChartModel::LeftRejected).size(), 1u);
    EXPECT_EQ(drawnPoints(chart, BathtubChartModel::LeftBT).size(), 1u);
    EXPECT_TRUE(drawnPoints(chart, BathtubChartModel::Right).empty());
    chart.emptyAllSeries();
    for (int s = 0; s < BathtubChartModel::kSeriesCount; ++s)
        EXPECT_TRUE(drawnPoints(chart, s).empty()) << s;
}

// The 1e-14 pick lowers the floor to 1e-15. A later pick of 1e-3 moves the reference line up but
// leaves the floor where it was.
TEST(BathtubChartModel, PickedLimitOnlyLowersTheFloor) {
    BathtubChartModel chart;
    chart.showPickedLimit(1e-14);
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-15);
    chart.showPickedLimit(1e-3);
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-15);
    EXPECT_DOUBLE_EQ(chart.referenceLineBER(), 1e-3);
}

// Writing point 3 makes the used count 4, one past the highest index written. Point 200 is beyond
// the series' capacity, so it changes nothing. Clearing zeroes the accepted series but keeps the
// rejected one, and tells the observer exactly once about a redraw and once about a zoom reset.
TEST(BathtubChartModel, ClearGraphEmptiesOnlyAcceptedSeries) {
    struct Counts : ChartObserver {
        int redraws = 0, zoomResets = 0;
        void chartRedrawn() override { ++redraws; }
        void chartZoomReset() override { ++zoomResets; }
    } seen;
    BathtubChartModel chart;
    chart.observe(&seen);
    chart.setPoint(BathtubChartModel::Left, 3, 0.1f, 1e-5f);
    chart.setPoint(BathtubChartModel::LeftRejected, 0, 0.1f, 1e-2f);
    chart.setPoint(BathtubChartModel::Left, 200, 0.1f, 1e-5f); // beyond capacity: dropped
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 4);
    chart.clearGraph();
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 0);
    EXPECT_EQ(chart.point(BathtubChartModel::Left, 3).y, 0);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::LeftRejected), 1);
    EXPECT_EQ(seen.redraws, 1);
    EXPECT_EQ(seen.zoomResets, 1);
}

// From the ideal record (84 ps width, centre 0, 10 Gb/s), the bit period is 100 ps and the starts
// are ±42 ps. The crossing is centre minus half a period, -50 ps. Each point's x is (delay -
// crossing) / period: -42 ps gives 0.08 and the right edge's fourth point, 39 ps, gives 0.89.
TEST(FitPlotTest, TheEyeGeometryGivesTheAxisOfThePlottedPoints) {
    MeasurementRecord record = idealEyeRecord();
    BathtubChartModel chart;
    ASSERT_TRUE(deriveEyeGeometry(record));
    plotMeasuredPoints(record, chart);
    EXPECT_EQ(record.bitPeriodPS, 100);
    EXPECT_EQ(record.leftStartPS, -42);
    EXPECT_EQ(record.rightStartPS, 42);
    EXPECT_EQ(record.eyeCrossingPS, -50);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 4);
    EXPECT_FLOAT_EQ(chart.point(BathtubChartModel::Left, 0).x, 0.08f);
    EXPECT_FLOAT_EQ(chart.point(BathtubChartModel::Right, 3).x, 0.89f);
    EXPECT_FLOAT_EQ(chart.point(BathtubChartModel::Left, 1).y,
                    static_cast<float>(record.leftEdgePoints[1][1]));

    // A full table shows what the chart holds.
    std::vector<double> delays(kPointTableRows, -44);
    // The table is filled to all of its rows. The chart keeps only as many points as one series
    // holds.
    fillTable(record.leftEdgePoints, record.leftPointCount, gaussianEdge(-60, 10, delays));
    plotMeasuredPoints(record, chart);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), BathtubChartModel::kPointsPerSeries);
}

// The second plot has one point fewer. Its third point must read back as 0, so plotting clears
// what a longer curve left.
TEST(FitPlotTest, FittedCurvesReplaceTheCurvesDrawnBefore) {
    FitOutcome outcome;
    outcome.leftCurve = {{0.1f, 1e-3f}, {0.2f, 1e-6f}, {0.3f, 1e-9f}};
    outcome.rightCurve = {{0.9f, 1e-3f}};
    BathtubChartModel chart;
    plotFittedCurves(outcome, chart);
    outcome.leftCurve.pop_back();
    plotFittedCurves(outcome, chart);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::LeftBT), 2);
    EXPECT_FLOAT_EQ(chart.point(BathtubChartModel::LeftBT, 1).y, 1e-6f);
    EXPECT_EQ(chart.point(BathtubChartModel::LeftBT, 2).y, 0);
    EXPECT_FLOAT_EQ(chart.point(BathtubChartModel::RightBT, 0).x, 0.9f);
}

// The linear view passes the BER through unchanged. The Q view plots -Q so that lower BER still
// draws lower. BERs of 0, 1 and -1 have no Q and come back as NaN.
TEST(ChartAxesTest, TheQViewDrawsMinusQAndReadsTheBerBack) {
    EXPECT_EQ(chartAxisValue(1e-9, false), 1e-9);
    EXPECT_EQ(berAtChartAxis(1e-9, false), 1e-9);
    EXPECT_DOUBLE_EQ(chartAxisValue(1e-9, true), -gaussianTailInverse(1e-9));
    EXPECT_NEAR(berAtChartAxis(chartAxisValue(1e-9, true), true), 1e-9, 1e-21);
    for (const double ber : {0.0, 1.0, -1.0})
        EXPECT_TRUE(std::isnan(chartAxisValue(ber, true))) << ber;
}

// The expected ticks are 15 decade marks followed by a last mark at 0.5, each placed at its Q-view
// value. The labels use superscript digits, including the minus sign, for any exponent.
TEST(ChartAxesTest, TheQViewIsMarkedAtEachDecadeAsTheLogAxisWritesItAndAtOneHalf) {
    const std::vector<AxisTick> ticks = qAxisTicks();
    ASSERT_EQ(ticks.size(), 16u);
    EXPECT_EQ(ticks[11].label, "10⁻¹²");
    EXPECT_DOUBLE_EQ(ticks[11].value, chartAxisValue(1e-12, true));
    EXPECT_EQ(ticks[15].label, "0.5");
    EXPECT_DOUBLE_EQ(ticks[15].value, chartAxisValue(0.5, true));
    EXPECT_EQ(superscriptExponent(-1234567890), "⁻¹²³⁴⁵⁶⁷⁸⁹⁰");
    EXPECT_EQ(superscriptExponent(3), "³");
}

// The UI, the delay there once a bit period is known (UI * bit period + eye crossing), the BER, and the Q
// in the Q view.
TEST(ChartAxesTest, TheCursorSaysWhereItIsInUIAndPsAndInTheQViewItsQ) {
    // Delay in ps appears only when the bit period is positive: 0.25 × 100 + 1000 = 1,025.00, and
    // -0.125 × 400 - 49 = -99.00. A bit period of -100 gets no ps. Q appears only in the Q view,
    // with two decimals.
    const struct {
        double xUI, ber;
        bool qScale;
        double bitPeriodPS, eyeCrossingPS;
        const char* prompt;
    } cases[] = {
        {0.25, 1e-6, false, 0, 0, "0.2500 UI, BER 1.00E-06"},
        {0.2, 1e-6, true, 0, -49, "0.2000 UI, BER 1.00E-06, Q 4.75"},
        {0.25, 1e-6, false, 100, 1000, "0.2500 UI, 1,025.00 ps, BER 1.00E-06"},
        {-0.125, 1e-9, true, 400, -49, "-0.1250 UI, -99.00 ps, BER 1.00E-09, Q 6.00"},
        {0.5, 1e-6, false, -100, 7, "0.5000 UI, BER 1.00E-06"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cursorPromptText(c.xUI, c.ber, c.qScale, c.bitPeriodPS, c.eyeCrossingPS), c.prompt);
}

// Rows are keyed by label; if a label repeated, the last row's value would win.
std::map<std::string, std::string> byLabel(const MeasurementRecord& r, const FitResults& f) {
    std::map<std::string, std::string> values;
    for (const ResultsRow& row : resultsPageRows(r, f))
        values[row.label] = row.value;
    return values;
}

// An empty record leaves the setup fields blank, yet the frequency is still formatted. With no
// intersects, the total jitter is blank, and an optimum BER of 0 shows as a bound, "< 1.00E-500".
TEST(ResultsTable, ZeroSetupIsEmptyButFiguresAndCountsShow) {
    const auto v = byLabel(MeasurementRecord{}, FitResults{});
    EXPECT_EQ(v.at("CRUpperLimitValue"), "");
    EXPECT_EQ(v.at("CRExtrapLimitValue"), "");
    EXPECT_EQ(v.at("CRStepSizeValue"), "");
    EXPECT_EQ(v.at("CRFrequencyValue"), "0.0000E00");
    EXPECT_EQ(v.at("CRTJPSValue"), ""); // no intersects, no figures
    EXPECT_EQ(v.at("OptBERValue"), "< 1.00E-500");
    EXPECT_EQ(v.at("SRNumPointsLeftValue"), "0");
    EXPECT_EQ(v.at("SRElapsedTimeValue"), "");
}

TEST(ResultsTable, FormatsEachFigure) {
    MeasurementRecord r;
    FitResults f;
    r.setup.extrapolationLimit = 1e-12;
    r.setup.errorsPerPoint = 10;
    r.Frequency = 2.5e9;
    r.elapsedTime = "0:05:09";
    r.leftPointCount = 7;
    f.totalJitterPS = 1234.5;
    f.leftIntersectPS = -12.3;
    f.leftIntersectUI = -0.123456;
    f.rightIntersectPS = kNoIntersect; // the curve started below the limit: no figures
    f.optimumBER = 3.5e-20;
    // With no right intersect, both the total jitter and the right UI figure must be blank.
    EXPECT_EQ(byLabel(r, f).at("CRTJPSValue"), "");
    EXPECT_EQ(byLabel(r, f).at("CRRightUIValue"), "");
    f.rightIntersectPS = 40;
    f.curvesFitted = true;
    f.rightIntersectUI = 0.9; // wider than a bit period: no eye of this data rate
    EXPECT_EQ(byLabel(r, f).at("CRTJPSValue"), "");
    // With intersects at -0.123456 and 0.9 UI, the opening is 1.023 UI, written 1.02. Since that
    // exceeds one bit period, the figures stay blank and this reason is given.
    EXPECT_EQ(noJitterFiguresReason(f), "the fitted eye opening, 1.02 UI, is wider than one bit period: the "
                                        "points do not fit an eye of this data rate");
    // At 0.8 UI the opening is about 0.92 UI, within a bit period, so every figure is filled in.
    f.rightIntersectUI = 0.8;
    const auto v = byLabel(r, f);
    EXPECT_EQ(v.at("CRExtrapLimitValue"), "1.00E-12");
    EXPECT_EQ(v.at("CRErrPerStepValue"), "10");
    EXPECT_EQ(v.at("CRFrequencyValue"), "2.5000E09");
    EXPECT_EQ(v.at("CRTJPSValue"), "1,234.50");
    EXPECT_EQ(v.at("CRLeftUIValue"), "-0.1235");
    EXPECT_EQ(v.at("OptBERValue"), "3.50E-20");
    EXPECT_EQ(v.at("SRNumPointsLeftValue"), "7");
    EXPECT_EQ(v.at("SRElapsedTimeValue"), "0:05:09");
    // The page always lists 30 rows, whether or not their values are blank.
    EXPECT_EQ(resultsPageRows(r, f).size(), 30u);
}

} // namespace
