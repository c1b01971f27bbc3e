// SPDX-License-Identifier: MIT
// Measuring to a TJ target: the information the schedule weighs readings by, and what a target run
// leaves: its interval at the target, one row a delay holding everything counted there, the user's setup.
#include "BenchSession.h"
#include "TargetSchedule.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <ranges>

namespace {

// The gradient of each edge's BER, and the variance of TJ, against finite differences of the tails
// themselves: a slip of sign or of the density's derivative shows here.
TEST(TargetScheduleTest, TheInformationAndTheVarianceFollowTheTails) {
    const EdgeTail left{ScanEdge::Left, 10, 2, 0.4}, right{ScanEdge::Right, 90, 2.5, 0.6};
    TargetPlan plan;
    plan.rateHz = 1e10;
    plan.extrapolationBER = 1e-12;
    TargetSchedule schedule(plan, left, right, {}, {});
    const std::map<double, double> leftBits{{14, 1e8}, {17, 1e10}, {20, 1e11}},
        rightBits{{86, 1e8}, {83, 1e10}, {80, 1e11}};
    double expected = 0;
    for (const auto& [tail, bits] : {std::pair{left, leftBits}, std::pair{right, rightBits}}) {
        const auto with = [&](int k, double h) {
            EdgeTail t = tail;
            (k == 0 ? t.meanPS : k == 1 ? t.sigmaPS : t.density) += h;
            return t;
        };
        TailInformation j{};
        std::array<double, 3> g{};
        for (int k = 0; k < 3; ++k) {
            const double h = 1e-6;
            const double tjUp = -with(k, h).delayAt(1e-12), tjDown = -with(k, -h).delayAt(1e-12);
            g[k] = (tail.side == ScanEdge::Left ? -1 : 1) * (tjUp - tjDown) / (2 * h);
        }
        for (const auto& [d, n] : bits) {
            std::array<double, 3> grad{};
            for (int k = 0; k < 3; ++k)
                grad[k] = (with(k, 1e-6).ber(d) - with(k, -1e-6).ber(d)) / 2e-6;
            const std::array<double, 3> analytic = tail.gradient(d);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(analytic[k], grad[k], 1e-6 * std::fabs(grad[k]) + 1e-18) << d << ", " << k;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    j[3 * a + b] += n * grad[a] * grad[b] / tail.ber(d);
            schedule.addBits(tail.side, d, n);
        }
        const TailInformation inv = *inverse(j);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                expected += g[a] * inv[3 * a + b] * g[b];
    }
    EXPECT_NEAR(schedule.tjVariance(), expected, 1e-4 * expected);
}

struct TargetCase {
    SimulatedModel model;
    const char* key;
    EyeParameters eye;
};

// On a QX460; on a QX316, whose driver gives no reading for a gate that its time ended: it reads on by its
// delta BER; and on an eye so steep that the scan leaves an edge three points, fewer than the tails need:
// it reads on past them first.
class TargetRunTest : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetRunTest, ReadsToTheTargetAndLogsOneRowADelay) {
    KelvaneLibrary kelvane;
    BenchSession b(kelvane, GetParam().model, GetParam().key, GetParam().eye, 3);
    b.events.setup.targetTJPS = 0.05;
    b.run();
    ASSERT_TRUE(b.messages.messages().empty());
    EXPECT_TRUE(b.session.state().record.runFault.empty()) << b.session.state().record.runFault;
    const ProgramState& state = b.session.state();
    const MeasurementRecord& r = state.record;
    ASSERT_TRUE(state.best.available);
    const Interval tj = state.best.qualified.intervals.totalJitterPS;
    EXPECT_LE((tj.high - tj.low) / 2, 0.05);
    EXPECT_GT(b.events.readings.size(), 20u); // the scan alone reads 16

    // Each row holds all the stored readings at its delay; the rows keep the scan's order.
    std::map<std::pair<ScanEdge, int>, std::pair<double, double>> counted;
    for (const ScanReading& reading : b.events.readings)
        if (reading.stored) {
            counted[{reading.edge, reading.delayPS}].first += reading.errors;
            counted[{reading.edge, reading.delayPS}].second += reading.bits;
        }
    for (const ScanEdge side : {ScanEdge::Left, ScanEdge::Right}) {
        const bool isLeft = side == ScanEdge::Left;
        const int rows = isLeft ? r.leftPointCount : r.rightPointCount;
        const auto& table = isLeft ? r.leftEdgePoints : r.rightEdgePoints;
        const auto& counts = isLeft ? state.errorCounts.left : state.errorCounts.right;
        for (int i = 0; i < rows; ++i) {
            if (i > 0) {
                EXPECT_EQ(table[i][0] > table[i - 1][0], isLeft) << i;
            }
            const auto [errors, bits] = counted.at({side, static_cast<int>(table[i][0])});
            EXPECT_DOUBLE_EQ(table[i][1], errors / bits) << i;
            EXPECT_EQ(counts[static_cast<size_t>(i)].errors, errors);
            EXPECT_EQ(counts[static_cast<size_t>(i)].bits, bits);
        }
    }
    // The gates the target read with were the run's own: the setup is the user's again.
    EXPECT_EQ(r.setup.errorsPerPoint, 10);
    EXPECT_EQ(r.setup.maxAccumTimeSec, 10);
}

INSTANTIATE_TEST_SUITE_P(Models, TargetRunTest,
                         testing::Values(TargetCase{SimulatedModel::QX460, "QX460-GPIB", EyeParameters{}},
                                         TargetCase{SimulatedModel::QX316, "QX316-GPIB", EyeParameters{}},
                                         TargetCase{SimulatedModel::QX460, "QX460-GPIB",
                                                    EyeParameters{16e9, 1, 6, 31, 0.3}}));

// Four points an edge fit the tails but leave their refits failing: the run reads on past an edge's last
// point until the interval is known, then stops at the target, long before its time is spent.
TEST(TargetTimeTest, PointsTooFewForTheIntervalAreReadOnPast) {
    KelvaneLibrary kelvane;
    BenchSession b(kelvane, SimulatedModel::QX460, "QX460-GPIB", EyeParameters{16e9, 1, 6, 0, 0.3}, 8);
    b.events.setup.minPointsPerEdge = 3;
    b.events.setup.targetTJPS = 0.125;
    const double started = b.bench.clock().seconds();
    b.run();
    ASSERT_TRUE(b.session.state().best.qualified.intervals.available);
    const Interval tj = b.session.state().best.qualified.intervals.totalJitterPS;
    EXPECT_LE((tj.high - tj.low) / 2, 0.125);
    EXPECT_LT(b.bench.clock().seconds() - started, 300);
}

// A delay past an edge too short for the tails that counts nothing is given four gates, then given up.
TEST(TargetTimeTest, ADelayPastAnEdgeThatCountsNothingIsGivenUpAfterFourGates) {
    KelvaneLibrary kelvane;
    BenchSession b(kelvane, SimulatedModel::QX460, "QX460-GPIB", EyeParameters{16e9, 0.5, 6, 0, 0.3});
    b.events.setup.minPointsPerEdge = 3;
    b.events.setup.targetTJPS = 0.1;
    b.run();
    std::map<std::pair<ScanEdge, int>, std::pair<int, double>> counted; // gates and errors a delay
    for (const ScanReading& r : b.events.readings) {
        counted[{r.edge, r.delayPS}].first += r.kind == ReadingKind::Accumulated;
        counted[{r.edge, r.delayPS}].second += r.errors;
    }
    EXPECT_EQ(std::ranges::count(counted | std::views::values, std::pair{4, 0.0}), 2);
}

TEST(TargetTimeTest, ATargetOutOfReachEndsWhenTheRunsTimeIsSpent) {
    KelvaneLibrary kelvane;
    BenchSession b(kelvane, SimulatedModel::QX318, "QX318-GPIB");
    b.events.setup.targetTJPS = 0.01;
    b.events.setup.maxTimeSec = 60;
    const double started = b.bench.clock().seconds();
    b.run();
    const double took = b.bench.clock().seconds() - started;
    EXPECT_GE(took, 60);
    EXPECT_LE(took, 60 + 0.5 + 0.5); // no gate past the time; a last delta BER, then the park at the centre
    EXPECT_TRUE(b.session.state().record.runFault.empty());
    EXPECT_TRUE(b.session.state().best.available);
}

} // namespace
