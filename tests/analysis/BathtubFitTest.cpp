// SPDX-License-Identifier: MIT
// The bathtub fit: edge statistics, fitted curve, intersects, jitter figures, its outcome and messages;
// the extrapolation limits it reaches for, and how deep it extrapolates.
#include "ExtrapolationDepth.h"
#include "ExtrapolationLimits.h"
#include "FitFixture.h"
#include "NumberFormat.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using BathtubFitTest = FitFixture;

TEST_F(BathtubFitTest, RecoversIdealGaussianEdges) {
    idealEye();
    EXPECT_EQ(analyze().kind, FitOutcome::Kind::Figures);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_NEAR(fit.leftSigmaPS, 1, 1e-9);
    EXPECT_NEAR(fit.rightSigmaPS, 1, 1e-9);
    EXPECT_NEAR(fit.leftMeanPS, -45, 1e-9);
    EXPECT_NEAR(fit.rightMeanPS, 45, 1e-9);
    EXPECT_NEAR(fit.leftCoeffOfDet, 1, 1e-12);
    EXPECT_NEAR(fit.optimumQ, 45, 1e-9);
    EXPECT_NEAR(fit.optimumSamplingPointPS, 0, 1e-9);

    // DJ is one bit period less the distance between the means; RJ sigma the mean of the sigmas.
    EXPECT_NEAR(fit.deterministicJitterPS, 10, 1e-9);
    EXPECT_NEAR(fit.randomJitterSigmaPS, 1, 1e-9);
    // The fitted curve B(x) = T(|x - mean|/sigma)/2 reaches 1e-12 about 6.9 sigma inside each mean.
    EXPECT_NEAR(fit.leftIntersectPS, -45 + 6.9, 0.2);
    EXPECT_NEAR(fit.rightIntersectPS, 45 - 6.9, 0.2);
    EXPECT_NEAR(fit.eyeOpeningPS, fit.rightIntersectPS - fit.leftIntersectPS, 1e-12);
    EXPECT_NEAR(fit.totalJitterPS, 100 - fit.eyeOpeningPS, 1e-12);
    EXPECT_NEAR(fit.randomJitterPS, fit.totalJitterPS - fit.deterministicJitterPS, 1e-12);
    EXPECT_NEAR(fit.leftIntersectUI, (fit.leftIntersectPS + 50) / 100, 1e-12);
    EXPECT_NEAR(fit.totalJitterUI, 1 - fit.eyeOpeningUI, 1e-12);
}

TEST_F(BathtubFitTest, FittedCurveStartsAtTheFirstPointAndStepsTwiceTheScanStep) {
    idealEye();
    const std::vector<ChartPoint>& left = analyze().leftCurve;
    ASSERT_GE(left.size(), 2u);
    EXPECT_FLOAT_EQ(left[0].x, 0.08f);                  // -42 ps
    EXPECT_FLOAT_EQ(left[1].x, 0.10f);                  // -40 ps
    EXPECT_FLOAT_EQ(outcome.rightCurve.at(1).x, 0.90f); // 40 ps
    // It stops at the first point at or below the limit that is also below the lower measurement limit.
    EXPECT_LT(left.size(), 200u);
    EXPECT_LT(left.back().y, 1e-10);
    EXPECT_GE(left[left.size() - 2].y, 1e-10f);
}

// A curve that never reaches the limit, or starts below it, gives no figures, and says which edge.
TEST_F(BathtubFitTest, CurvesThatDoNotCrossTheLimitGiveNoFigures) {
    idealEye();
    record.setup.stepSizePS = 0; // the curve stays at its first point, far above the limit
    EXPECT_EQ(analyze().kind, FitOutcome::Kind::NoFigures);
    EXPECT_EQ(fit.leftIntersectPS, 0);
    EXPECT_EQ(fit.totalJitterPS, 0);
    EXPECT_TRUE(fit.curvesFitted);
    EXPECT_EQ(outcome.leftCurve.size(), 200u);

    idealEye();
    record.setup.extrapolationLimit = 1e-2; // already below at the first point
    EXPECT_EQ(analyze().kind, FitOutcome::Kind::NoFigures);
    EXPECT_EQ(fit.leftIntersectPS, -99999.0);
    EXPECT_EQ(fit.rightIntersectPS, -99999.0);
    EXPECT_EQ(noJitterFiguresReason(fit),
              "the fitted curve starts below the extrapolation limit on both edges");
}

// A fit that fails says why, as its last message, and leaves no intersects that could pass for figures.
TEST_F(BathtubFitTest, FailuresEndTheFitWithTheirMessage) {
    const struct {
        int16_t left, right;
        bool geometry;
        const char* message;
    } cases[] = {{4, 0, true, "Insufficient data to calculate Bathtub Curve"},
                 {1, 4, true, "Error in calculation of left linear regression"},
                 {4, 1, true, "Error in calculation of right linear regression"},
                 {4, 4, false, "Found invalid bitPeriod value: 0"}};
    for (const auto& c : cases) {
        idealEye();
        record.leftPointCount = c.left;
        record.rightPointCount = c.right;
        messages.clear();
        if (c.geometry) {
            ASSERT_TRUE(deriveEyeGeometry(record));
        }
        EXPECT_EQ(fitAsIs().kind, FitOutcome::Kind::Failed) << c.message;
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(fit.curvesFitted);
        EXPECT_EQ(fit.rightIntersectPS, 0);
        EXPECT_FALSE(hasJitterFigures(fit));
    }
}

TEST_F(BathtubFitTest, TrailingZeroRowsLeaveTheCountAndTheFit) {
    idealEye();
    analyze();
    const FitResults reference = fit;

    record.leftEdgePoints[4][0] = -38;
    record.leftEdgePoints[4][1] = 0;
    record.leftEdgePoints[5][0] = -37;
    record.leftEdgePoints[5][1] = 0;
    record.leftPointCount = 6;
    analyze();
    EXPECT_EQ(record.leftPointCount, 4);
    EXPECT_EQ(record.rightPointCount, 4);
    EXPECT_EQ(fit.leftMeanPS, reference.leftMeanPS);
    EXPECT_EQ(fit.leftSigmaPS, reference.leftSigmaPS);
}

TEST_F(BathtubFitTest, InnerZeroRowsStayInTheTableButOutOfTheFit) {
    idealEye();
    analyze();
    const FitResults reference = fit;

    // A point that counted no errors between two real ones.
    const auto withGap = gaussianEdge(-45, 1, {-42, -41, -40, -39});
    fillTable(record.leftEdgePoints, record.leftPointCount,
              {withGap[0], withGap[1], {-40.5, 0.0}, withGap[2], withGap[3]});
    for (int i = 0; i < 3; ++i) { // every recalculation keeps every real point
        fitAsIs(true);
        EXPECT_EQ(record.leftPointCount, 5);
        EXPECT_NEAR(fit.leftMeanPS, reference.leftMeanPS, 1e-9);
        EXPECT_NEAR(fit.leftSigmaPS, reference.leftSigmaPS, 1e-9);
    }
}

TEST_F(BathtubFitTest, WhenTheEdgesMeetOnlyRowsUpToTheLowestBerAreFitted) {
    idealEye();
    // Both scans ran into the middle: the last rows rise again on the far edge's floor.
    fillTable(record.leftEdgePoints, record.leftPointCount,
              {{-42, berForQ(3)}, {-41, berForQ(4)}, {-40, berForQ(5)}, {-1, 1e-5}, {2, 1e-3}});
    fillTable(record.rightEdgePoints, record.rightPointCount,
              {{42, berForQ(3)}, {41, berForQ(4)}, {40, berForQ(5)}, {3, 1e-5}, {1, 1e-3}});
    analyze();
    EXPECT_NEAR(fit.leftMeanPS, -45, 1e-9);
    EXPECT_NEAR(fit.rightMeanPS, 45, 1e-9);
    EXPECT_NEAR(fit.leftCoeffOfDet, 1, 1e-12);
}

// The last rows of both tables lie exactly 0.1 UI apart: that is not yet "within 0.1 UI", so the rising
// rows past each minimum stay in the fit; a hair closer, they are left out.
TEST_F(BathtubFitTest, EdgesMeetOnlyWhenTheirLastRowsAreCloserThanATenthOfAUI) {
    idealEye();
    const auto fitWithLastRows = [&](double lastLeftPS, double lastRightPS) {
        auto left = gaussianEdge(-45, 1, {-42, -41, -40, -39});
        auto right = gaussianEdge(45, 1, {42, 41, 40, 39});
        left.emplace_back(lastLeftPS, 1e-3);
        right.emplace_back(lastRightPS, 1e-3);
        fillTable(record.leftEdgePoints, record.leftPointCount, left);
        fillTable(record.rightEdgePoints, record.rightPointCount, right);
        analyze(true);
        return fit.leftCoeffOfDet;
    };
    // UI(d) = (d + 50) / 100 here, so -50 ps is 0 UI and -40 ps exactly 0.1 UI.
    EXPECT_LT(fitWithLastRows(-50, -40), 0.9);
    EXPECT_NEAR(fitWithLastRows(-50, -40.001), 1, 1e-12);
    EXPECT_NEAR(fit.leftMeanPS, -45, 1e-9);
    EXPECT_NEAR(fit.rightMeanPS, 45, 1e-9);
}

TEST_F(BathtubFitTest, ATieOnTheLowestBerKeepsTheEarlierRow) {
    idealEye();
    // The edges meet, so each fit ends at its lowest BER; the left one reaches it twice.
    const double floorBER = berForQ(5);
    fillTable(record.leftEdgePoints, record.leftPointCount,
              {{-42, berForQ(3)},
               {-41, berForQ(4)},
               {-40, floorBER},
               {-39, berForQ(4.5)},
               {-38, floorBER},
               {-1, 1e-3}});
    fillTable(record.rightEdgePoints, record.rightPointCount,
              {{42, berForQ(3)}, {41, berForQ(4)}, {40, floorBER}, {3, 1e-3}});
    analyze(true);
    EXPECT_NEAR(fit.leftCoeffOfDet, 1, 1e-12);
    EXPECT_NEAR(fit.leftMeanPS, -45, 1e-9);
}

// Four left points whose regression gives a coefficient of determination of exactly 0.94 (found by
// search with the library itself), and a last point a little further off the line.
TEST_F(BathtubFitTest, CoefficientOfExactlyPointNineFourGivesNoWarning) {
    idealEye();
    const auto leftEdge = [&](double lastBER) {
        fillTable(record.leftEdgePoints, record.leftPointCount,
                  {{-42, 0.00100114}, {-41, 1e-5}, {-40, 1e-7}, {-39, lastBER}});
        messages.clear();
        analyze();
    };
    leftEdge(2.7688517673936671e-08);
    ASSERT_EQ(fit.leftCoeffOfDet, 0.94);
    EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];

    leftEdge(2.7785014454529339e-08);
    ASSERT_LT(fit.leftCoeffOfDet, 0.94);
    ASSERT_GE(fit.leftCoeffOfDet, 0.9395);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Coeff of Determination for left curve is: 0.94 - "
                                                         "Curve fit may be inaccurate"});
}

TEST_F(BathtubFitTest, CoefficientWarningsBelowPointNineFour) {
    idealEye();
    // A scattered left edge.
    fillTable(record.leftEdgePoints, record.leftPointCount,
              {{-42, berForQ(3)}, {-41, berForQ(5.5)}, {-40, berForQ(3.5)}, {-39, berForQ(6)}});
    analyze();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_LT(fit.leftCoeffOfDet, 0.94);
    EXPECT_EQ(messages.texts()[0],
              "Coeff of Determination for left curve is: " + formatGrouped(fit.leftCoeffOfDet, 2) +
                  " - Curve fit may be inaccurate");

    messages.clear();
    EXPECT_EQ(fitAsIs(true).kind, FitOutcome::Kind::Figures); // a warning is no failure
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(BathtubFitTest, SixteenBitOverflowOfTheCurveStepIsReported) {
    idealEye();
    record.setup.stepSizePS = 20000;
    EXPECT_EQ(analyze().kind, FitOutcome::Kind::Failed);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error in CalculateCurve Quindle\r\nOverflow"});
}

TEST_F(BathtubFitTest, ZeroCurveValueIsALogarithmFaultNotAnInfiniteIntersect) {
    idealEye();
    record.setup.extrapolationLimit = 1e-300;
    record.setup.lowerBERLimit = 1e-320;
    record.setup.stepSizePS = 10; // steps far past where the Gaussian tail underflows to 0
    analyze();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].starts_with("Error in CalculateCurve Quindle\r\n"))
        << messages.texts()[0];
    EXPECT_NE(messages.texts()[0].find("logarithm"), std::string::npos);
}

TEST_F(BathtubFitTest, MissingLibraryOrFunctionIsNamedInTheError) {
    idealEye();
    record.bitPeriodPS = 100;
    KelvaneLibrary missing("libNoSuchKelvane.so");
    fitAsIs(false, &missing);
    KelvaneLibrary wrong("libm.so.6");
    fitAsIs(false, &wrong);
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_TRUE(
        messages.texts()[0].starts_with("Error in CalculateCurve Quindle\r\nCannot load the numeric library "
                                        "libNoSuchKelvane.so"))
        << messages.texts()[0];
    EXPECT_EQ(messages.texts()[1],
              "Error in CalculateCurve Quindle\r\nThe numeric library libm.so.6 has no function InverseERF");
}

TEST_F(BathtubFitTest, FullTablesAreFittedWhole) {
    idealEye();
    std::vector<double> delays;
    for (int i = 0; i < kPointTableRows; ++i)
        delays.push_back(-44 + i * 0.3);
    fillTable(record.leftEdgePoints, record.leftPointCount, gaussianEdge(-60, 10, delays));
    analyze(true);
    EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];
    EXPECT_EQ(record.leftPointCount, 201);
    EXPECT_NEAR(fit.leftSigmaPS, 10, 1e-9);
}

TEST(ExtrapolationDepthTest, DecadesFromEachEdgesLowestBerAndAWarningOnlyBeyondFive) {
    MeasurementRecord r;
    r.setup.extrapolationLimit = 1e-12;
    r.leftEdgePoints[0][1] = 1e-3;
    r.leftEdgePoints[1][1] = 1e-7; // the lowest, exactly five decades above the limit
    r.leftEdgePoints[2][1] = 0;    // no error counted: no BER to extrapolate from
    r.leftPointCount = 3;
    r.rightEdgePoints[0][1] = 1e-6;
    r.rightEdgePoints[1][1] = 1e-8; // beyond the count: not a point
    r.rightPointCount = 1;
    FitResults f;
    f.leftIntersectPS = -30;
    f.rightIntersectPS = 30;
    ExtrapolationDepth d = extrapolationDepth(r, f);
    EXPECT_DOUBLE_EQ(*d.leftDecades, 5);
    EXPECT_DOUBLE_EQ(*d.rightDecades, 6);
    EXPECT_EQ(deepExtrapolationWarning(d),
              "The fit extrapolates 6.00 decades below the lowest BER measured on the right edge");
    d.leftDecades = 5.01;
    EXPECT_EQ(deepExtrapolationWarning(d),
              "The fit extrapolates 5.01 decades below the lowest BER measured on the left edge; "
              "6.00 decades below the lowest BER measured on the right edge");
    r.rightPointCount = 0;
    r.setup.extrapolationLimit = 0;
    d = extrapolationDepth(r, f);
    EXPECT_FALSE(d.leftDecades);
    EXPECT_FALSE(d.rightDecades);
    EXPECT_EQ(deepExtrapolationWarning(d), "");
    // Without figures nothing was extrapolated to.
    r.setup.extrapolationLimit = 1e-12;
    f.rightIntersectPS = kNoIntersect;
    EXPECT_FALSE(extrapolationDepth(r, f).leftDecades);
}

TEST(ExtrapolationLimits, TwelveDecades) {
    EXPECT_EQ(extrapolationLimitTexts()[9], "1.0e-12");
    EXPECT_EQ(extrapolationLimitValue(0), 1e-3);
    EXPECT_EQ(extrapolationLimitValue(11), 1e-14);
    EXPECT_EQ(extrapolationLimitIndexOf(1e-9), 6);
    EXPECT_EQ(extrapolationLimitIndexOf(1e-15), -1);
    EXPECT_THROW(extrapolationLimitValue(12), std::out_of_range);
}

} // namespace
