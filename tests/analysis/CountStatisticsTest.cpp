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

struct DrawCase {
    const char* name;
    double moment; // the law's mean, and its variance
    std::function<double(std::mt19937_64&)> ours, library;
};

class CountDrawTest : public testing::TestWithParam<DrawCase> {};

// Over 200000 seeded draws, the mean and variance within a few standard errors of the law's own and of
// the standard library's draws.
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
        return std::pair{sum / n, squares / n - sum / n * sum / n};
    };
    const auto [mean, variance] = moments(c.ours);
    const auto [libraryMean, libraryVariance] = moments(c.library);
    const double meanError = 4 * std::sqrt(c.moment / n), varianceError = 8 * c.moment * std::sqrt(2.0 / n);
    EXPECT_NEAR(mean, c.moment, meanError);
    EXPECT_NEAR(mean, libraryMean, 1.5 * meanError);
    EXPECT_NEAR(variance, c.moment, varianceError);
    EXPECT_NEAR(variance, libraryVariance, 1.5 * varianceError);
}

DrawCase poisson(const char* name, double mean) {
    return {name, mean, [d = PoissonDraw(mean)](std::mt19937_64& r) mutable { return d(r); },
            [d = std::poisson_distribution<long long>(mean)](std::mt19937_64& r) mutable {
                return static_cast<double>(d(r));
            }};
}

DrawCase gamma(const char* name, double shape) {
    return {name, shape, [d = GammaDraw(shape)](std::mt19937_64& r) mutable { return d(r); },
            [d = std::gamma_distribution<double>(shape)](std::mt19937_64& r) mutable { return d(r); }};
}

INSTANTIATE_TEST_SUITE_P(Laws, CountDrawTest,
                         testing::Values(poisson("PoissonByInversion", 2.5),
                                         poisson("PoissonNearTheSwitch", 30),
                                         poisson("PoissonByRejection", 400), gamma("GammaOfOneError", 1),
                                         gamma("GammaOfTenErrors", 10)),
                         [](const testing::TestParamInfo<DrawCase>& p) { return p.param.name; });

} // namespace
