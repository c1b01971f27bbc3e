// SPDX-License-Identifier: MIT
// The exact interval of a counted BER against Garwood's published values, and the slices of counting
// noise against their laws' moments, and ln Gamma kept to the thread that asks for it.
#include "CountDraw.h"
#include "CountInterval.h"
#include "LogGamma.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <math.h>
#include <numbers>
#include <vector>

namespace {

struct GarwoodCase {
    double errors, low, high; // the 95 % limits of the mean count
};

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

// Garwood (1936); for no error the one-sided bound, -ln 0.05.
INSTANTIATE_TEST_SUITE_P(Counts, GarwoodIntervalTest,
                         testing::Values(GarwoodCase{0, 0, 2.99573227355399},
                                         GarwoodCase{1, 0.0253178079842899, 5.57164339093890},
                                         GarwoodCase{10, 4.79538869613243, 18.3903560420178},
                                         GarwoodCase{1000, 938.973018407695, 1063.95213601630}));

// The early decision's boundary: a reading is proven below a BER once its bits pass the one-sided 95 %
// upper limit of its count over that BER, and not a bit before.
TEST(CountStatisticsTest, ACountIsProvenBelowABerAtTheOneSidedUpperLimit) {
    const double ber = 1e-9;
    for (const auto& [errors, upper] : {std::pair{0.0, 2.99573227355399}, std::pair{1.0, 4.74386451839057},
                                        std::pair{10.0, 16.9622192379454}}) {
        EXPECT_FALSE(provenBelow(errors, upper / ber * (1 - 1e-6), ber)) << errors;
        EXPECT_TRUE(provenBelow(errors, upper / ber * (1 + 1e-6), ber)) << errors;
    }
    EXPECT_FALSE(provenBelow(0, 0, ber));
}

// Gamma(-1/2) is negative: std::lgamma would write that sign to the one variable every thread shares.
TEST(CountStatisticsTest, LogGammaLeavesTheSharedSignAlone) {
    signgam = 1;
    EXPECT_NEAR(logGamma(-0.5), std::log(2 * std::sqrt(std::numbers::pi)), 1e-12);
    EXPECT_EQ(signgam, 1);
}

struct LawCase {
    const char* name;
    double moment; // the law's mean, and its variance
    std::vector<double> (*quantiles)(double, int);
};

class CountQuantilesTest : public testing::TestWithParam<LawCase> {};

// Taken once from each of 20000 equal slices, a law shows its own mean and variance, ascending; a slice
// in the wrong place (a shifted midpoint, a sweep that stops early) moves them.
TEST_P(CountQuantilesTest, EqualSlicesHaveTheMeanAndVarianceOfTheLaw) {
    const LawCase& c = GetParam();
    constexpr int n = 20000;
    const std::vector<double> q = c.quantiles(c.moment, n);
    ASSERT_EQ(q.size(), static_cast<size_t>(n));
    EXPECT_TRUE(std::is_sorted(q.begin(), q.end()));
    double sum = 0, squares = 0;
    for (const double x : q) {
        sum += x;
        squares += x * x;
    }
    const double mean = sum / n, variance = squares / n - mean * mean;
    EXPECT_NEAR(mean, c.moment, 2e-3 * c.moment + 1e-3);
    EXPECT_NEAR(variance, c.moment, 2e-2 * c.moment);
}

INSTANTIATE_TEST_SUITE_P(Laws, CountQuantilesTest,
                         testing::Values(LawCase{"PoissonSmall", 2.5, poissonQuantiles},
                                         LawCase{"PoissonLarge", 40000, poissonQuantiles},
                                         LawCase{"PoissonHuge", 4e9, poissonQuantiles},
                                         LawCase{"GammaOfOneError", 1, gammaQuantiles},
                                         LawCase{"GammaOfTenErrors", 10, gammaQuantiles}),
                         [](const testing::TestParamInfo<LawCase>& p) { return p.param.name; });

} // namespace
