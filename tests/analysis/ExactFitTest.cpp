// SPDX-License-Identifier: MIT
// The exact Gaussian fit: the densities it takes, its tail inverse, and its figures on noise-free dual-Dirac
// eyes against the eyes' truth, where the standard fit is measurably biased.
#include "EyeModel.h"
#include "EyeTruth.h"
#include "FitFixture.h"
#include "FitIntervals.h"
#include "FitMethod.h"
#include "GaussianTail.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace {

// The one check of the setup page and of "--density": a share of the bits from 1 % to all of them.
TEST(FitMethodTest, ATransitionDensityIsFromOnePercentToOne) {
    for (const double density : {0.01, 0.5, 1.0})
        EXPECT_TRUE(isTransitionDensity(density)) << density;
    for (const double density : {0.0099, 1.0001, 0.0, -0.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(isTransitionDensity(density)) << density;
}

TEST(GaussianTailTest, InverseRoundTripsFromTheMiddleToTheFarTail) {
    for (double p : {0.5, 0.3, 0.02425, 1e-3, 1e-6, 1e-12, 1e-15, 1e-100, 1e-300, 0.9, 0.99999}) {
        const double q = gaussianTailInverse(p);
        EXPECT_NEAR(gaussianTail(q) / p, 1.0, 1e-12) << p;
    }
    EXPECT_DOUBLE_EQ(gaussianTailInverse(0.5), 0.0);
    EXPECT_NEAR(gaussianTailInverse(0.025), 1.959963984540054, 1e-14); // the 97.5 % quantile
    for (double p : {0.0, 1.0, -0.1, 2.0, std::nan("")})
        EXPECT_THROW(gaussianTailInverse(p), std::domain_error) << p;
}

// Fits of the points a scan stores on each wall of a noise-free eye.
using NoiseFreeEye = FitFixture;

class ExactFitTest : public NoiseFreeEye, public testing::WithParamInterface<EyeParameters> {};

TEST_P(ExactFitTest, ComesWithinItsTargetsOfTheTruthWhereTheStandardFitIsBiased) {
    const EyeParameters& e = GetParam();
    const EyeModel eye(e);
    const double trueTJ = eye.bitPeriodPS() - 2 * eye.halfWidthAt(1e-12);

    record = eye_truth::scanEye(eye).record;
    analyze(true);
    const double standardTJError = std::fabs(fit.totalJitterPS / trueTJ - 1);
    const double standardRJError = std::fabs(fit.randomJitterSigmaPS / e.rjSigmaPS - 1);

    method = FitMethod{true, 0.5};
    record = eye_truth::scanEye(eye).record;
    analyze(true);
    ASSERT_TRUE(messages.messages().empty()) << messages.texts()[0];
    // The intersects are solved on the exact tails: no interpolation bias, even on a steep eye.
    EXPECT_NEAR(fit.totalJitterPS, trueTJ, 0.0005 * trueTJ);
    EXPECT_NEAR(fit.randomJitterSigmaPS, e.rjSigmaPS, 0.02 * e.rjSigmaPS);
    EXPECT_NEAR(fit.deterministicJitterPS, e.djPS, 0.2 * e.rjSigmaPS);
    // The standard fit misses by more on this eye: the exact fit is the one to compare with.
    EXPECT_GT(standardTJError, std::fabs(fit.totalJitterPS / trueTJ - 1));
    EXPECT_GT(standardRJError, 0.05);
    EXPECT_NEAR(fit.optimumBER, 0.5 * gaussianTail(fit.optimumQ), 1e-300);
}

INSTANTIATE_TEST_SUITE_P(DualDiracEyes, ExactFitTest,
                         testing::Values(EyeParameters{10e9, 2, 15}, EyeParameters{2.5e9, 4, 40},
                                         EyeParameters{5e9, 3, 10}, EyeParameters{10e9, 1.5, 30},
                                         EyeParameters{1e9, 20, 100}, EyeParameters{16e9, 1, 10}));

// A gated reading counts its k errors in the bits they happen to take: k waits, each exponential with a
// mean of 1 / BER, whose sum has a logarithm of mean ln(1 / BER) - gamma + 1 + 1/2 + ... + 1/(k - 1). On
// the logarithmic scale the fits weigh it on, such a reading typically reads high by the logarithm of k
// over the exponential of that sum. The exact fits take that back: from typical gated readings they find
// what readings of the eye's own BER give, whatever k each point took. The standard fit keeps its figures.
TEST_F(NoiseFreeEye, TheExactFitsTakeGatedReadingsBackToTheEyesOwnBer) {
    const EyeModel eye(EyeParameters{});
    const double trueTJ = eye_truth::totalJitterPS(eye, 1e-12);
    const auto scan = [&](bool gated) {
        return eye_truth::scanEye(eye, {}, [gated](double ber) {
            const double k =
                std::round(-std::log10(ber)) - 1; // 2 errors at 1e-3 to 7 at 1e-8, as time allows
            double meanLogBits = -0.57721566490153286 - std::log(ber);
            for (int j = 1; j < k; ++j)
                meanLogBits += 1.0 / j;
            return ReadingCounts{k, gated ? std::exp(meanLogBits) : k / ber, gated};
        });
    };
    const eye_truth::EyeScan own = scan(false), gated = scan(true);
    const auto fitOf = [&](const eye_truth::EyeScan& s, const FitMethod& m) {
        return BathtubFit(kelvane).fit(s.record, m, false, s.counts).results;
    };
    EXPECT_NEAR(fitOf(own, FitMethod{true, 0.5}).totalJitterPS, trueTJ, 0.0005 * trueTJ);
    for (const FitMethod m : {FitMethod{true, 0.5}, FitMethod{true, 0.5, true}}) {
        EXPECT_NEAR(fitOf(gated, m).totalJitterPS, fitOf(own, m).totalJitterPS, 1e-6 * trueTJ);
        EXPECT_NEAR(fitOf(gated, m).randomJitterSigmaPS, fitOf(own, m).randomJitterSigmaPS, 1e-6);
    }
    EXPECT_EQ(fitOf(gated, FitMethod{}).totalJitterPS,
              BathtubFit(kelvane).fit(gated.record, FitMethod{}, false).results.totalJitterPS);
}

struct SpreadEye {
    DjShape shape;
    double leftDensity, rightDensity;
    double upperBER;            // of the scan, down to 1e-10
    double fixedFitsOffAtLeast; // the standard and exact fits' least TJ error on this eye
};

class DensityFitTest : public NoiseFreeEye, public testing::WithParamInterface<SpreadEye> {};

// Sinusoidal and uniform DJ bend each edge in Q-space at a fixed density; the density fit follows the
// tails to the TJ the bench's convolution gives. On a dual-Dirac eye it finds each edge's own density.
TEST_P(DensityFitTest, FindsTheTrueTotalJitterWhereTheFixedDensityFitsMissIt) {
    const SpreadEye e = GetParam();
    const EyeModel eye(EyeParameters{10e9, 1, 20, 0, 0.5, e.shape, e.leftDensity, e.rightDensity});
    const double trueTJ = eye_truth::totalJitterPS(eye, 1e-12);
    for (const FitMethod fixed : {FitMethod{}, FitMethod{true, 0.5}}) {
        method = fixed;
        record = eye_truth::scanEye(eye, {e.upperBER, 1e-10}).record;
        analyze(true);
        EXPECT_GT(std::fabs(fit.totalJitterPS / trueTJ - 1), e.fixedFitsOffAtLeast) << fitMethodName(method);
    }
    method = FitMethod{true, 0.5, true};
    record = eye_truth::scanEye(eye, {e.upperBER, 1e-10}).record;
    analyze(true);
    ASSERT_TRUE(outcome.hasFigures()) << (messages.texts().empty() ? "" : messages.texts().back());
    EXPECT_NEAR(fit.totalJitterPS, trueTJ, 0.01 * trueTJ);
    EXPECT_NEAR(fit.eyeOpeningPS, eye_truth::eyeOpeningPS(eye, 1e-12), 0.01 * trueTJ);
    // A dual-Dirac edge is a Gaussian tail: the fit finds it. A spread DJ has no single Gaussian tail;
    // its sigma near the deepest points is the touching Gaussian's there.
    const bool gaussianEdges = e.shape == DjShape::DualDirac;
    for (const auto& [side, mean, sigma, density] :
         {std::tuple{-1, fit.leftMeanPS, fit.leftSigmaPS, fit.leftDensity},
          std::tuple{+1, fit.rightMeanPS, fit.rightSigmaPS, fit.rightDensity}}) {
        const eye_truth::EdgeTail tail = eye_truth::edgeTailAt(eye, side, 1e-9);
        EXPECT_NEAR(sigma, tail.sigmaPS, (gaussianEdges ? 1e-3 : 0.15) * tail.sigmaPS) << side;
        if (gaussianEdges) {
            EXPECT_NEAR(density, tail.density, 1e-3 * tail.density) << side;
            EXPECT_NEAR(mean, tail.meanPS, 1e-3) << side;
        }
    }
    EXPECT_NEAR(fit.optimumBER, (fit.leftDensity + fit.rightDensity) / 2 * gaussianTail(fit.optimumQ),
                1e-300);

    // A point counted from few errors moves the fit of a Gaussian edge little; weighed like the others it
    // moves it a lot.
    if (gaussianEdges) {
        const double sigma = fit.leftSigmaPS;
        ErrorCounts counts;
        counts.left.fill({1e4, 1, false});
        const int deepest = record.leftPointCount - 1;
        counts.left[static_cast<size_t>(deepest)].errors = 1e-2;
        record.leftEdgePoints[deepest][1] *= 3;
        EXPECT_NEAR(BathtubFit(kelvane).fit(record, method, false, counts).results.leftSigmaPS, sigma,
                    0.01 * sigma);
        EXPECT_GT(std::fabs(BathtubFit(kelvane).fit(record, method, false).results.leftSigmaPS / sigma - 1),
                  0.03);
    }

    // With fewer than four points an edge has more parameters than points to fix them, and says so.
    record.leftPointCount = 3;
    analyze(true);
    EXPECT_FALSE(outcome.hasFigures());
    EXPECT_EQ(messages.texts().back(), "Too few points on the left edge to fit its mean, sigma and "
                                       "transition density: 3, at least 4 needed");
}

INSTANTIATE_TEST_SUITE_P(Eyes, DensityFitTest,
                         testing::Values(SpreadEye{DjShape::Sine, 0.5, 0.5, 1e-1, 0.04},
                                         SpreadEye{DjShape::Uniform, 0.5, 0.5, 1e-1, 0.06},
                                         SpreadEye{DjShape::DualDirac, 0.2, 0.8, 1e-2, 0.001}));

} // namespace

namespace {

class IntervalTest : public FitFixture {};

TEST(IntervalRuleTest, MoreThanFivePercentFailedLeavesNoInterval) {
    EXPECT_FALSE(tooManyFailed(50, 1000));
    EXPECT_TRUE(tooManyFailed(51, 1000));
    EXPECT_FALSE(tooManyFailed(0, 1000));
}

TEST_F(IntervalTest, CountsDecideTheWidthAndTooManyFailedResamplesLeaveNoInterval) {
    idealEye();
    analyze(true);
    ErrorCounts counts;
    counts.known = true;
    counts.left.fill({1e6, 1e12});
    counts.right.fill({1e6, 1e12});
    const FitIntervals precise = bootstrapIntervals(record, counts, FitMethod{}, kelvane);
    ASSERT_TRUE(precise.available) << precise.reason;
    EXPECT_FALSE(precise.conservative);
    EXPECT_LT(precise.totalJitterPS.low, fit.totalJitterPS);
    EXPECT_GT(precise.totalJitterPS.high, fit.totalJitterPS);
    EXPECT_LT(precise.totalJitterPS.high - precise.totalJitterPS.low, 0.05);

    // Counts beyond any integer's range (a data rate no instrument has) are drawn too, in bounded time.
    counts.left.fill({1e24, 1e12});
    counts.right.fill({1e24, 1e12});
    const FitIntervals huge = bootstrapIntervals(record, counts, FitMethod{}, kelvane, 20);
    ASSERT_TRUE(huge.available) << huge.reason;
    EXPECT_LT(huge.totalJitterPS.high - huge.totalJitterPS.low, 1e-6);

    counts.left.fill({10, 1e12});
    counts.right.fill({10, 1e12});
    const FitIntervals noisy = bootstrapIntervals(record, counts, FitMethod{}, kelvane);
    ASSERT_TRUE(noisy.available) << noisy.reason;
    EXPECT_GT(noisy.totalJitterPS.high - noisy.totalJitterPS.low,
              10 * (precise.totalJitterPS.high - precise.totalJitterPS.low));
    EXPECT_EQ(bootstrapIntervals(record, counts, FitMethod{}, kelvane).totalJitterPS.low,
              noisy.totalJitterPS.low);
    // However few the resamples, an interval holds the figure it qualifies.
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        const FitIntervals few = bootstrapIntervals(record, counts, FitMethod{}, kelvane, 2, seed);
        EXPECT_TRUE(few.totalJitterPS.low <= fit.totalJitterPS && fit.totalJitterPS <= few.totalJitterPS.high)
            << seed;
    }

    // One error a point: a point often counts none and leaves the fit, which with four points a side
    // fails far more often than one resample in twenty.
    counts.left.fill({1, 1e12});
    counts.right.fill({1, 1e12});
    const FitIntervals none = bootstrapIntervals(record, counts, FitMethod{}, kelvane);
    EXPECT_FALSE(none.available);
    EXPECT_GT(none.failed * 20, none.resamples);
    EXPECT_NE(none.reason.find(" of 1000 resamples could not be fitted"), std::string::npos) << none.reason;
}

// A resample that draws no error for a point fits the others, as if the point read 0. Here the point of
// one error reads three times its edge's line: the resamples where it draws none (368 of the 1000 equal
// slices of Poisson(1)) give the other points' TJ, those where it draws its one error (368 more) its own.
TEST_F(IntervalTest, AResampleThatDrawsNoErrorForAPointFitsTheOtherPoints) {
    record = idealEyeRecord().left(gaussianEdge(-45, 1, {-42, -41, -40, -39, -38}));
    record.leftEdgePoints[2][1] *= 3;
    ErrorCounts counts; // every other point held as it reads
    counts.left[2].errors = 1;
    const double own = analyze(true).results.totalJitterPS;
    MeasurementRecord without = record;
    without.leftEdgePoints[2][1] = 0;
    const double others = BathtubFit(kelvane).fit(without, method, false).results.totalJitterPS;
    const std::vector<double> tj = bootstrapFigures(record, counts, method, kelvane, 1000, 1).tj;
    for (const auto& [figure, resamples] : {std::pair{own, 368}, std::pair{others, 368}})
        EXPECT_EQ(std::count_if(tj.begin(), tj.end(), [&](double t) { return std::fabs(t - figure) < 1e-3; }),
                  resamples)
            << figure;
}

TEST_F(IntervalTest, AFilesPointsCountTheFewestErrorsTheirReadingCanHaveHad) {
    record.Frequency = 1e10;
    record.setup.errorsPerPoint = 10;
    record.setup.maxAccumTimeSec = 10;
    // A scan reads a delta where one heartbeat resolves the BER: for the shortest heartbeat (0.02 s) at
    // 10 Gb/s with 10 errors a point, from 1e-7 up.
    const double bers[] = {1e-3, 1e-6, 1e-9, 1e-12, 9e-7};
    for (int i = 0; i < 5; ++i)
        record.leftEdgePoints[i][1] = bers[i];
    record.leftPointCount = 5;
    const ErrorCounts c = leastErrorCounts(record, {0.02, 0.1}, kelvane);
    EXPECT_FALSE(c.known);
    EXPECT_DOUBLE_EQ(c.left[0].errors, 1e-3 * 1e10 * 0.02); // a delta over the shortest heartbeat
    EXPECT_DOUBLE_EQ(c.left[1].errors, 1e-6 * 1e10 * 0.02); // ten times the threshold: a delta for certain
    EXPECT_DOUBLE_EQ(c.left[2].errors, 10);                 // an accumulation of errorsPerPoint
    EXPECT_DOUBLE_EQ(c.left[3].errors, 1);  // an accumulation cut short by its time: 0.1, at least 1
    EXPECT_DOUBLE_EQ(c.left[4].errors, 10); // near the threshold: perhaps an accumulation after a low delta
    // An accumulation that had the time for its errors was gated, also where a delta might have been read
    // instead with more errors; one cut short by its time was not.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.left[static_cast<size_t>(i)].gated, i == 2 || i == 4) << i;
    EXPECT_DOUBLE_EQ(c.right[0].errors, 0);
}

} // namespace
