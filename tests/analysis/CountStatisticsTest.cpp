// SPDX-License-Identifier: MIT
// The exact interval of a counted BER against Garwood's published values, and the draws of counting
// noise against the standard library's own laws.
#include "CountDraw.h"
#include "CountInterval.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct GarwoodCase {
    double errors;
    double low, high; // the interval of the mean count
};

// Garwood's 95 % limits for a Poisson count (1936), to the digits given.
class GarwoodIntervalTest : public testing::TestWithParam<GarwoodCase> {};

TEST_P(GarwoodIntervalTest, MatchesThePublishedLimitsOverAnyNumberOfBits) {
    const GarwoodCase& c = GetParam();
    for (const double bits : {1.0, 1e12}) {
        const BerInterval i = berInterval(c.errors, bits);
        EXPECT_NEAR(i.low * bits, c.low, 1e-9 * c.high) << c.errors;
        EXPECT_NEAR(i.high * bits, c.high, 1e-9 * c.high) << c.errors;
        EXPECT_EQ(i.upperBoundOnly, c.errors == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, GarwoodIntervalTest,
                         testing::Values(GarwoodCase{0, 0, 2.99573227355399}, // one-sided: -ln 0.05
                                         GarwoodCase{1, 0.0253178079842899, 5.57164339093890},
                                         GarwoodCase{10, 4.79538869613243, 18.3903560420178},
                                         GarwoodCase{1000, 938.973018407695, 1063.95213601630}));

TEST(CountIntervalTest, NoBitsGiveNoInterval) {
    const BerInterval i = berInterval(3, 0);
    EXPECT_EQ(i.high, 0);
    EXPECT_FALSE(i.upperBoundOnly);
}

struct DrawCase {
    const char* name;
    double mean, variance; // of the law
    std::function<double(std::mt19937_64&)> ours, library;
};

class CountDrawTest : public testing::TestWithParam<DrawCase> {};

// Over 200000 seeded draws, each law's mean and variance within a few standard errors of the law's own
// and of the standard library's draws.
TEST_P(CountDrawTest, DrawsWithTheMeanAndVarianceOfTheLibrarysLaw) {
    const DrawCase& c = GetParam();
    constexpr int n = 200000;
    const auto moments = [&](const std::function<double(std::mt19937_64&)>& draw) {
        std::mt19937_64 random(7);
        double sum = 0, squares = 0;
        for (int i = 0; i < n; ++i) {
            const double x = draw(random);
            sum += x;
            squares += x * x;
        }
        const double mean = sum / n;
        return std::pair{mean, squares / n - mean * mean};
    };
    const auto [mean, variance] = moments(c.ours);
    const auto [libraryMean, libraryVariance] = moments(c.library);
    const double meanError = 4 * std::sqrt(c.variance / n);
    const double varianceError = 4 * c.variance * std::sqrt(2.0 / n) + 4 * meanError * meanError;
    EXPECT_NEAR(mean, c.mean, meanError);
    EXPECT_NEAR(mean, libraryMean, 1.5 * meanError);
    EXPECT_NEAR(variance, c.variance, 2 * varianceError);
    EXPECT_NEAR(variance, libraryVariance, 3 * varianceError);
}

DrawCase poisson(const char* name, double mean) {
    return {name, mean, mean, [d = PoissonDraw(mean)](std::mt19937_64& r) mutable { return d(r); },
            [d = std::poisson_distribution<long long>(mean)](std::mt19937_64& r) mutable {
                return static_cast<double>(d(r));
            }};
}

DrawCase gamma(const char* name, double shape) {
    return {name, shape, shape, [d = GammaDraw(shape)](std::mt19937_64& r) mutable { return d(r); },
            [d = std::gamma_distribution<double>(shape)](std::mt19937_64& r) mutable { return d(r); }};
}

INSTANTIATE_TEST_SUITE_P(Laws, CountDrawTest,
                         testing::Values(poisson("PoissonByInversion", 2.5),
                                         poisson("PoissonNearTheSwitch", 30),
                                         poisson("PoissonByRejection", 400), gamma("GammaOfOneError", 1),
                                         gamma("GammaOfTenErrors", 10)),
                         [](const testing::TestParamInfo<DrawCase>& p) { return p.param.name; });

// Beyond what the library's integer count can hold, the normal law with the Poisson's own moments.
TEST(CountDrawTest, AHugeMeanDrawsWholeCountsAroundIt) {
    PoissonDraw draw(1e12);
    std::mt19937_64 random(3);
    for (int i = 0; i < 100; ++i) {
        const double x = draw(random);
        EXPECT_EQ(x, std::round(x));
        EXPECT_NEAR(x, 1e12, 6e6);
    }
}

} // namespace
