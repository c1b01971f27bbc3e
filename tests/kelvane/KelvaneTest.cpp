// SPDX-License-Identifier: MIT
// The numeric library's results, guards and constants.
#include "Kelvane.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSqrt2PiAsWritten = std::sqrt(2 * 3.1415926535);

TEST(InverseERF, QuadraticInDecades) {
    EXPECT_NEAR(InverseERF(1e-12), 6.8764, 5e-5);
    EXPECT_NEAR(InverseERF(1e-3), 3.0505, 5e-5);
    EXPECT_DOUBLE_EQ(InverseERF(1), 1.192);
    EXPECT_FALSE(std::isfinite(InverseERF(0)));
}

TEST(MinBERPerHeartbeat, TruncatesTheDecadeTowardZero) {
    EXPECT_DOUBLE_EQ(MinBERPerHeartbeat(1, 2.5e9, 0.1), 1e-8);
    EXPECT_DOUBLE_EQ(MinBERPerHeartbeat(10, 1e10, 0.1), 1e-8);
    EXPECT_DOUBLE_EQ(MinBERPerHeartbeat(10, 1e10, 0.02), 1e-7);
    // 3.7 truncates to 3: more errors than bits gives a floor above 1.
    EXPECT_DOUBLE_EQ(MinBERPerHeartbeat(5000, 1, 1), 1000);
}

TEST(MinBERPerHeartbeat, NonPositiveBitCountGivesZero) {
    EXPECT_EQ(MinBERPerHeartbeat(1, 0, 0.1), 0.0);
    EXPECT_EQ(MinBERPerHeartbeat(1, -1e9, 0.1), 0.0);
    EXPECT_EQ(MinBERPerHeartbeat(1, kNaN, 0.1), 0.0);
    // No errors: the logarithm is -inf, which truncates to the smallest integer, and 10^that is 0.
    EXPECT_EQ(MinBERPerHeartbeat(0, 1e10, 0.1), 0.0);
}

// Each kind of sum over the first n points: x, y, xy, x squared, y squared; any other kind sums nothing.
TEST(SummationFunctions, SumsEachKindInOrder) {
    const RegressionPoint p[] = {{1, 2}, {3, 4}};
    const double sums[] = {4, 6, 14, 10, 20, 0, 0};
    for (uint32_t kind = 0; kind < 7; ++kind)
        EXPECT_EQ(SummationFunctions(p, 2, kind), sums[kind]) << kind;
    EXPECT_EQ(SummationFunctions(p, 0, 0), 0.0);
    EXPECT_EQ(SummationFunctions(p, -3, 0), 0.0);
    EXPECT_EQ(SummationFunctions(p, 1, 0), 1); // only the first n records
}

TEST(LinearRegression, FitsAnExactLine) {
    const RegressionPoint p[] = {{0, 1}, {1, 3}, {2, 5}};
    double intercept = 0, slope = 0, r2 = 0;
    ASSERT_TRUE(LinearRegression(3, &intercept, &slope, &r2, p));
    EXPECT_DOUBLE_EQ(intercept, 1);
    EXPECT_DOUBLE_EQ(slope, 2);
    EXPECT_DOUBLE_EQ(r2, 1);
}

// Rounding depends on the order of evaluation: sums in record order from 0.0, SSxy = Sxy - Sx*Sy/N,
// intercept = Sy/N - slope*(Sx/N), r2 = SSxy^2 / ((Syy - Sy^2/N) * SSxx). These points were chosen so
// that reversed sums, Sx*(Sy/N), (Sy - slope*Sx)/N, the textbook slope or r2 = SSxy^2/SSxx/SSyy each
// change the last bits.
TEST(LinearRegression, BitExactInTheDefinedOrderOfEvaluation) {
    const RegressionPoint p[] = {
        {-40.20410137612457, 4.995003208732495}, {-40.31947042193137, 6.1730586775300935},
        {-36.78384880331184, 4.785606236300253}, {-40.187006816805194, 5.603545094742422},
        {-36.43351056072449, 4.001311547425207}, {-37.66411558673896, 6.801294358292458}};
    double intercept = 0, slope = 0, r2 = 0;
    ASSERT_TRUE(LinearRegression(6, &intercept, &slope, &r2, p));
    EXPECT_EQ(intercept, -0x1.ae5d29d9e98ccp+1);
    EXPECT_EQ(slope, -0x1.d08ebe1b06a67p-3);
    EXPECT_EQ(r2, 0x1.5d83451852ac6p-3);

    double x[6], y[6];
    for (int i = 0; i < 6; ++i) {
        x[i] = p[i].x;
        y[i] = p[i].y;
    }
    double i2 = 0, s2 = 0, r22 = 0;
    ASSERT_EQ(LinearRegressionSafeArray(6, &i2, &s2, &r22, x, y), 1);
    EXPECT_EQ(i2, intercept);
    EXPECT_EQ(s2, slope);
    EXPECT_EQ(r22, r2);
}

TEST(LinearRegression, FailuresWriteOnlyWhatWasComputed) {
    const double untouched = -7;
    struct Case {
        std::vector<RegressionPoint> points;
        int n;
        double intercept, slope; // expected after the call
    };
    const Case cases[] = {
        {{{4, 2}}, 1, untouched, untouched},                 // one point: no x spread
        {{{4, 2}, {4, 3}, {4, 9}}, 3, untouched, untouched}, // common x
        {{{0, 2}, {1, 2}}, 2, 2, 0},                         // common y: line written, r2 not
        {{{0, 2}}, 0, untouched, untouched},
        {{{0, 2}}, -1, untouched, untouched},
    };
    for (const Case& c : cases) {
        double intercept = untouched, slope = untouched, r2 = untouched;
        EXPECT_FALSE(LinearRegression(c.n, &intercept, &slope, &r2, c.points.data()));
        EXPECT_EQ(intercept, c.intercept);
        EXPECT_EQ(slope, c.slope);
        EXPECT_EQ(r2, untouched);
    }
}

TEST(LinearRegressionSafeArray, ReadsOnlyTheFirstNElements) {
    const double x[] = {0, 1, 2, 100};
    const double y[] = {1, 3, 5, -100};
    double intercept = 0, slope = 0, r2 = 0;
    EXPECT_EQ(LinearRegressionSafeArray(3, &intercept, &slope, &r2, x, y), 1);
    EXPECT_DOUBLE_EQ(intercept, 1);
    EXPECT_DOUBLE_EQ(slope, 2);
    EXPECT_DOUBLE_EQ(r2, 1);
}

TEST(LinearRegressionSafeArray, FailsWithMinusOne) {
    const double x[] = {0, 1};
    const double y[] = {2, 2};
    double intercept = 0, slope = 0, r2 = 0;
    EXPECT_EQ(LinearRegressionSafeArray(2, &intercept, &slope, &r2, nullptr, y), -1);
    EXPECT_EQ(LinearRegressionSafeArray(2, &intercept, &slope, &r2, x, nullptr), -1);
    EXPECT_EQ(LinearRegressionSafeArray(0, &intercept, &slope, &r2, x, y), -1);
    EXPECT_EQ(LinearRegressionSafeArray(-5, &intercept, &slope, &r2, x, y), -1);
    EXPECT_EQ(LinearRegressionSafeArray(2, &intercept, &slope, &r2, x, y), -1); // flat y
}

TEST(NormPdf, IsTheTailProbabilityWithThePiAsWritten) {
    EXPECT_EQ(NormPdf(1, 0, 0), 0.0);
    EXPECT_EQ(NormPdf(1, 0, -2), 0.0);
    EXPECT_EQ(NormPdf(1, 0, kNaN), 0.0);
    EXPECT_DOUBLE_EQ(NormPdf(12, 10, 2), std::exp(-0.5) / kSqrt2PiAsWritten);
    EXPECT_NEAR(NormPdf(12, 10, 2), 0.24197, 1e-5);
    // Symmetric about the mean, and infinite at it.
    EXPECT_DOUBLE_EQ(NormPdf(8, 10, 2), NormPdf(12, 10, 2));
    EXPECT_TRUE(std::isinf(NormPdf(10, 10, 2)));
    // The constant really is the short pi: the full one differs in the 11th digit.
    EXPECT_NE(NormPdf(12, 10, 2), std::exp(-0.5) / std::sqrt(2 * M_PI));
}

TEST(OptimumYIntersection, IgnoresXAndGuardsZero) {
    EXPECT_EQ(OptimumYIntersection(123, 0), 0.0);
    EXPECT_EQ(OptimumYIntersection(123, kNaN), 0.0);
    EXPECT_NEAR(OptimumYIntersection(-5, 7), 1.3e-12, 0.05e-12);
    EXPECT_EQ(OptimumYIntersection(-5, 7), OptimumYIntersection(99, 7));
    EXPECT_LT(OptimumYIntersection(0, -7), 0);
}

TEST(NormPdfForX, InvertsTheDensityForm) {
    EXPECT_EQ(NormPdfForX(0.1, 5, 0), 0.0);
    const double sigma = 2;
    const double y = 0.01;
    const double expected = 5 + std::sqrt(-2 * sigma * sigma * std::log(y / (kSqrt2PiAsWritten * sigma)));
    EXPECT_DOUBLE_EQ(NormPdfForX(y, 5, sigma), expected);
    EXPECT_TRUE(std::isnan(NormPdfForX(10, 5, 0.01))); // logarithm's argument above 1
}

TEST(LinearInterpolateX, FindsTheCrossingOrTheMarker) {
    EXPECT_EQ(LinearInterpolateX(5, 0, 0, 1, 0), -99999.0);
    EXPECT_EQ(LinearInterpolateX(5, 3, 1, 3, 1), -99999.0); // a single point: slope NaN
    EXPECT_DOUBLE_EQ(LinearInterpolateX(1, 0, 0, 2, 4), 0.5);
    EXPECT_EQ(LinearInterpolateX(1, 3, 0, 3, 4), 3.0); // vertical line: x2
    // A slope just at the threshold still interpolates; just below it does not.
    EXPECT_NE(LinearInterpolateX(0, 0, 0, 1, std::ldexp(1.0, -52)), -99999.0);
    EXPECT_EQ(LinearInterpolateX(0, 0, 0, 1, std::ldexp(1.0, -53)), -99999.0);
    // x2 + (y/m - y2/m) exactly; x2 + (y - y2)/m or x1 + (y/m - y1/m) give -31.422032801327436.
    EXPECT_EQ(LinearInterpolateX(-27.631021115928547, -31.31145621178578, -28.0159522846281,
                                 -33.31145621178578, -21.053697972117543),
              -0x1.f6c0a57778a66p+4);
}

TEST(Kelvane, FixedExports) {
    EXPECT_EQ(fnKelvane(), 42);
    EXPECT_EQ(nKelvane, 0);
}

} // namespace
