// SPDX-License-Identifier: MIT
// The 95 % intervals earn their name: over many seeded runs of each of a few simulated eyes, each run's
// interval holds the figure's mean over all runs about 95 times in 100, and each run's figure sits near
// the middle of its own resamples.
#include "BenchSession.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

namespace {

struct CoverageEye {
    const char* name;
    SimulatedModel model;
    const char* connection;
    EyeParameters eye;
    double lowerBER = 0; // the lower limit, where the setup's default gives too few points
};

struct RunFigures {
    double tj = 0;
    double rjSigma = 0;
    FitIntervals intervals;
    double tjBelow = 0; // the share of the resampled TJ below the run's own
};

constexpr int kResamples = 400;

// One default run with the standard fit, its noise drawn from `seed`.
RunFigures measureOnce(const CoverageEye& e, uint64_t seed, KelvaneLibrary& kelvane) {
    BenchSession b(kelvane, e.model, e.connection, e.eye, seed);
    if (e.lowerBER > 0) {
        b.events.setup.lowerBERLimit = e.lowerBER;
        b.events.setup.maxAccumTimeSec = 100;
    }
    b.run();
    EXPECT_TRUE(b.messages.messages().empty()) << seed << ": " << b.messages.texts()[0];
    const ProgramState& state = b.session.state();
    EXPECT_TRUE(state.errorCounts.known);
    const BootstrapFigures resampled =
        bootstrapFigures(state.record, state.errorCounts, state.fitMethod, kelvane, kResamples, seed);
    RunFigures run{state.fit.totalJitterPS, state.fit.randomJitterSigmaPS, state.intervals, 0};
    run.tjBelow = static_cast<double>(std::count_if(resampled.tj.begin(), resampled.tj.end(),
                                                    [&](double tj) { return tj < run.tj; })) /
                  static_cast<double>(std::max<size_t>(1, resampled.tj.size()));
    return run;
}

class IntervalCoverageTest : public testing::TestWithParam<CoverageEye> {};

TEST_P(IntervalCoverageTest, TheIntervalsOfTwoHundredRunsHoldTheMeanAboutNinetyFiveTimesInAHundred) {
    KelvaneLibrary kelvane;
    std::vector<RunFigures> runs;
    for (uint64_t seed = 1; seed <= 200; ++seed)
        runs.push_back(measureOnce(GetParam(), seed, kelvane));
    const auto mean = [&](double RunFigures::*figure) {
        return std::accumulate(runs.begin(), runs.end(), 0.0,
                               [&](double sum, const RunFigures& r) { return sum + r.*figure; }) /
               static_cast<double>(runs.size());
    };
    const double meanTJ = mean(&RunFigures::tj);
    const double meanRJ = mean(&RunFigures::rjSigma);
    int tjHeld = 0, rjHeld = 0, tjLowerOnly = 0;
    for (const RunFigures& r : runs) {
        ASSERT_TRUE(r.intervals.available) << r.intervals.reason;
        const Interval& tj = r.intervals.totalJitterPS;
        const Interval& rj = r.intervals.randomJitterSigmaPS;
        tjHeld += tj.low <= meanTJ && meanTJ <= tj.high;
        rjHeld += rj.low <= meanRJ && meanRJ <= rj.high;
        tjLowerOnly += tj.high < meanTJ;
    }
    // As wide as the spread of TJ over the runs says a 95 % interval is: 3.92 standard deviations.
    double variance = 0, width = 0;
    for (const RunFigures& r : runs) {
        variance += (r.tj - meanTJ) * (r.tj - meanTJ) / static_cast<double>(runs.size() - 1);
        width += (r.intervals.totalJitterPS.high - r.intervals.totalJitterPS.low) /
                 static_cast<double>(runs.size());
    }
    const double ratio = width / (3.92 * std::sqrt(variance));
    EXPECT_GE(ratio, 0.9);
    EXPECT_LE(ratio, 1.3);
    // 90 to 99 of every 100, with the misses on both sides rather than from a biased centre, and each
    // run's TJ in the middle of its resamples: a reading gated by its error count is drawn again as one
    // (its bits random), not as a count in fixed bits, which would put the figure off to one side.
    EXPECT_GE(tjHeld, 180) << "mean TJ " << meanTJ;
    EXPECT_LE(tjHeld, 198);
    EXPECT_GE(rjHeld, 180) << "mean RJ sigma " << meanRJ;
    EXPECT_LE(rjHeld, 198);
    EXPECT_LT(tjLowerOnly, 20);
    EXPECT_NEAR(mean(&RunFigures::tjBelow), 0.5, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Eyes, IntervalCoverageTest,
    testing::Values(
        CoverageEye{"Default", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{}},
        CoverageEye{"Slow", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{2.5e9, 4.8, 38, 1, 0.75}},
        CoverageEye{"MostlyRandom", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{8e9, 2, 10, 1, 0.5}},
        CoverageEye{"Steep", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{16e9, 1, 6, 31, 0.3}, 1e-11}),
    [](const testing::TestParamInfo<CoverageEye>& p) { return p.param.name; });

} // namespace
