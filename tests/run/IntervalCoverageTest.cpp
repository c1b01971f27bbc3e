// SPDX-License-Identifier: MIT
// The 95 % intervals earn their name: over many seeded runs of one simulated eye, each run's interval
// holds the figure's mean over all runs about 95 times in 100.
#include "BenchSession.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

namespace {

struct RunFigures {
    double tj = 0;
    double rjSigma = 0;
    FitIntervals intervals;
};

// One default run with the standard fit on the default eye, its noise drawn from `seed`.
RunFigures measureOnce(uint64_t seed, KelvaneLibrary& kelvane) {
    BenchSession b(kelvane, SimulatedModel::QX460, "QX460-GPIB", EyeParameters{}, seed);
    b.run();
    EXPECT_TRUE(b.messages.messages().empty()) << seed << ": " << b.messages.texts()[0];
    const ProgramState& state = b.session.state();
    EXPECT_TRUE(state.errorCounts.known);
    return {state.fit.totalJitterPS, state.fit.randomJitterSigmaPS, state.intervals};
}

TEST(IntervalCoverageTest, TheIntervalsOfTwoHundredRunsHoldTheMeanAboutNinetyFiveTimesInAHundred) {
    KelvaneLibrary kelvane;
    std::vector<RunFigures> runs;
    for (uint64_t seed = 1; seed <= 200; ++seed)
        runs.push_back(measureOnce(seed, kelvane));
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
    // (The counts a run keeps are errorsPerPoint for a gated accumulation, which stops at that many or
    // a few more: the interval comes out a little wide, never narrow.)
    const double ratio = width / (3.92 * std::sqrt(variance));
    EXPECT_GE(ratio, 0.98);
    EXPECT_LE(ratio, 1.4);
    // 90 to 99 of every 100, with the misses on both sides rather than from a biased centre.
    EXPECT_GE(tjHeld, 180) << "mean TJ " << meanTJ;
    EXPECT_LE(tjHeld, 198);
    EXPECT_GE(rjHeld, 180) << "mean RJ sigma " << meanRJ;
    EXPECT_LE(rjHeld, 198);
    EXPECT_LT(tjLowerOnly, 20);
}

} // namespace
