// SPDX-License-Identifier: MIT
// The run's time estimate: its text, how it learns an instrument's waits and mirrors the first edge, and
// how close it comes to the time runs on the simulated bench actually take, in virtual time, over eyes
// and setups from a short default run to an hour-long one.
#include "RunTimeEstimate.h"

#include "BenchSession.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(RunTimeEstimateTest, TextsRoundToWholeSecondsAndShowHoursPastAnHour) {
    EXPECT_EQ(timeLeftText(185.2, true), "the run takes about 3:05");
    EXPECT_EQ(timeLeftText(59.6, false), "about 1:00 left");
    EXPECT_EQ(timeLeftText(7, false), "about 0:07 left");
    EXPECT_EQ(timeLeftText(3723, false), "about 1:02:03 left");
    EXPECT_EQ(timeLeftText(-3, false), "about 0:00 left");
    EXPECT_EQ(timeLeftText(359999, false), "about 99:59:59 left");
    EXPECT_EQ(timeLeftText(360000, true), "the run takes more than 100 hours");
    EXPECT_EQ(timeLeftText(HUGE_VAL, false), "more than 100 hours left");
}

ScanReading point(ScanEdge edge, int index, double ber, double seconds,
                  ReadingKind kind = ReadingKind::Delta) {
    ScanReading r;
    r.kind = kind;
    r.edge = edge;
    r.index = index;
    r.delayPS = static_cast<int16_t>(edge == ScanEdge::Left ? -40 + index : 40 - index);
    r.ber = ber;
    r.seconds = seconds;
    return r;
}

ScanPlan deltaEdgePlan() {
    ScanPlan plan;
    plan.rateHz = 10e9;
    plan.heartbeatSec = 0.02;
    plan.heartbeatBER = 1e-7;
    plan.errorsPerPoint = 10;
    plan.maxAccumTimeSec = 10;
    plan.stepPS = 1;
    plan.upperBER = 1e-3;
    plan.lowerBER = 1e-4; // the edges end among delta readings
    plan.eyeWidthPS = 80;
    plan.bitPeriodPS = 100;
    plan.nudgesStartEdges = true;
    plan.pointsPerEdge = 200;
    plan.betweenEdgesSec = 1;
    return plan;
}

// An eye so narrow that each edge is one point at the upper limit, which every reading accumulates: the
// estimate before the first point is two of those points, each after a start search of one delta
// reading, the wait between the edges and the park at the centre.
// Between points the time left counts down in the run's own time, never below nothing.
TEST(RunTimeEstimateTest, TheTimeLeftCountsDownFromTheLastEstimate) {
    EXPECT_EQ(countedDownTimeLeft(100, 5, 15), 90);
    EXPECT_EQ(countedDownTimeLeft(60, 15, 45), 30);
    EXPECT_EQ(countedDownTimeLeft(60, 15, 145), 0);
}

TEST(RunTimeEstimateTest, AnAccumulationLastsWholeSecondsOfTheGatesPoll) {
    ScanPlan plan = deltaEdgePlan();
    plan.heartbeatBER = 1;
    plan.eyeWidthPS = 2;
    plan.maxAccumTimeSec = 5;
    // The rate at which the errors of one point are counted in `countingSec`.
    const auto beforeFirstPoint = [&](double countingSec) {
        plan.rateHz = plan.errorsPerPoint / (countingSec * plan.upperBER);
        return RunTimeEstimate(plan).expectedBeforeFirstPoint();
    };
    const auto scan = [](double gateSec) { return 2 * (0.5 + 0.5 + gateSec) + 1 + 0.5; };
    EXPECT_NEAR(beforeFirstPoint(0.1), scan(1), 1e-9); // seen closed at the first poll
    EXPECT_NEAR(beforeFirstPoint(4), scan(4.5), 1e-9); // half a second late on average
    EXPECT_NEAR(beforeFirstPoint(8), scan(6), 1e-9);   // out of time a poll after five seconds

    // An instrument whose gates take 2 s longer than that: every accumulation still to come does too.
    plan.eyeWidthPS = 20;
    const auto leftAfterFirstPoint = [&](double extraSec) {
        RunTimeEstimate estimate(plan);
        estimate.add(point(ScanEdge::Left, 0, 1e-3, 0.5 + 6 + extraSec, ReadingKind::Accumulated));
        return estimate.secondsLeft();
    };
    // Twice for the point itself, mirrored on the right edge; more for the points still to come.
    EXPECT_GT(leftAfterFirstPoint(2) - leftAfterFirstPoint(0), 2 * 2 + 2);
}

// Exact sums where the Gaussian trend cannot blur them: a gate that closes at its first poll, an edge
// one point from the centre, a start search only where the start edges are searched for.
TEST(RunTimeEstimateTest, CountsTheFixedWaitsAndThePointsLeftBeforeTheCentre) {
    double searched = 0;
    for (const bool typed : {false, true}) {
        ScanPlan plan = deltaEdgePlan();
        plan.heartbeatBER = 1; // every reading accumulates,
        plan.rateHz = 1e15;    // counting its errors at once
        plan.lowerBER = 1e-12;
        plan.eyeCenterPS = -38; // one point after the first
        plan.nudgesStartEdges = !typed;
        RunTimeEstimate estimate(plan);
        if (!typed)
            searched = estimate.expectedBeforeFirstPoint();
        else // no search for either start edge
            EXPECT_NEAR(estimate.expectedBeforeFirstPoint(), searched - 2 * 0.5, 1e-9);
        estimate.add(point(ScanEdge::Left, 0, 1e-3, 1.5, ReadingKind::Accumulated));
        // The next point, the wait between the edges, the right edge's search, both points mirrored,
        // the park.
        EXPECT_NEAR(estimate.secondsLeft(), 1.5 + 1 + (typed ? 0 : 0.5) + 3 + 0.5, 1e-9) << typed;
    }
    // Delta readings of 2 s up to the centre: the edge ends there, however high its BER.
    ScanPlan plan = deltaEdgePlan();
    plan.eyeCenterPS = -37;
    RunTimeEstimate estimate(plan);
    for (int i = 0; i < 3; ++i)
        estimate.add(point(ScanEdge::Left, i, 3e-3, 2));
    EXPECT_DOUBLE_EQ(estimate.secondsLeft(), 1 + 2 + 3 * 2 + 2);
}

// One error a point, the lower limit at the upper: the first point reads below the limit unless its one
// error comes before 1e-7 s, which a BER of the limit gives it by a chance of 1 - 1/e.
TEST(RunTimeEstimateTest, TheEdgeGoesOnByTheChanceOfReadingAboveTheLowerLimit) {
    ScanPlan plan = deltaEdgePlan();
    plan.heartbeatBER = 1;
    plan.errorsPerPoint = 1;
    plan.lowerBER = plan.upperBER;
    plan.eyeWidthPS = 4; // two points an edge
    const double point = 0.5 + 1;
    EXPECT_NEAR(RunTimeEstimate(plan).expectedBeforeFirstPoint(),
                2 * (0.5 + point + (1 - std::exp(-1.0)) * point) + 1 + 0.5, 1e-6);
}

// Two errors a point, one expected in the gate's time at the upper limit: an edge goes on after a
// point that counted one, unless the tester fails a gate that ran out of time.
TEST(RunTimeEstimateTest, ATesterThatFailsATimedOutGateEndsTheEdgeThere) {
    ScanPlan plan = deltaEdgePlan();
    plan.heartbeatBER = 1;
    plan.errorsPerPoint = 2;
    plan.lowerBER = 1e-15;
    plan.maxAccumTimeSec = 5;
    plan.rateHz = 1 / (plan.upperBER * 6); // one error in the six seconds a gate may take
    plan.eyeWidthPS = 4;                   // two points an edge
    const double point = 0.5 + 6;
    for (const bool timeOutEndsEdge : {false, true}) {
        plan.timeOutEndsEdge = timeOutEndsEdge;
        const double goesOn = timeOutEndsEdge ? 1 - 2 * std::exp(-1.0) : 1 - std::exp(-1.0);
        EXPECT_NEAR(RunTimeEstimate(plan).expectedBeforeFirstPoint(), 2 * (0.5 + point * (1 + goesOn)) + 1.5,
                    0.05)
            << timeOutEndsEdge;
    }
}

TEST(RunTimeEstimateTest, LearnsTheInstrumentsWaitsAndTakesTheSecondEdgeAsTheFirstMirrored) {
    const ScanPlan plan = deltaEdgePlan();
    RunTimeEstimate estimate(plan);
    // A slow instrument: every delta reading takes 2 s, not the half second assumed at first.
    const std::vector<double> bers = {3e-3, 8e-4, 2e-4, 5e-5};
    for (int i = 0; i < 4; ++i)
        estimate.add(point(ScanEdge::Left, i, bers[i], 2));
    // Below the lower limit: the left edge has ended. Left are the wait between the edges, the right
    // edge's start search, its four points as the left edge took them, and the park at the centre.
    EXPECT_DOUBLE_EQ(estimate.secondsLeft(), 1 + 2 + 4 * 2 + 2);
    // The right edge starts at the left one's first BER: the three points after it remain, then the park.
    estimate.add(point(ScanEdge::Right, 0, 3e-3, 2));
    EXPECT_DOUBLE_EQ(estimate.secondsLeft(), 3 * 2 + 2);
    // Between the second and third point's BER, a share of the third point is behind it.
    estimate.add(point(ScanEdge::Right, 1, std::sqrt(8e-4 * 2e-4), 2));
    EXPECT_GT(estimate.secondsLeft(), 1 * 2 + 2);
    EXPECT_LT(estimate.secondsLeft(), 2 * 2 + 2);
    estimate.add(point(ScanEdge::Right, 2, 9e-5, 2));
    EXPECT_DOUBLE_EQ(estimate.secondsLeft(), 2);
}

// An instrument's garbled reply can put the eye anywhere: the estimate stays a number of seconds.
TEST(RunTimeEstimateTest, AnEyeReportedAsNonsenseStillGivesAFiniteEstimate) {
    for (const double nonsense : {1e300, -1e300, std::nan("")}) {
        ScanPlan plan = deltaEdgePlan();
        plan.eyeWidthPS = nonsense;
        plan.eyeCenterPS = nonsense;
        RunTimeEstimate estimate(plan);
        EXPECT_TRUE(std::isfinite(estimate.beforeFirstPoint())) << nonsense;
        estimate.add(point(ScanEdge::Left, 0, 3e-3, 0.5));
        EXPECT_TRUE(std::isfinite(estimate.secondsLeft())) << nonsense;
    }
}

struct EstimateSeen {
    double clockSec;
    std::optional<double> seconds;
    bool beforeFirstPoint;
};

struct BenchCase {
    const char* name;
    SimulatedModel model;
    const char* connection;
    EyeParameters eye;
    std::function<void(RunSetup&)> setup; // the setup page's changes to its defaults
    // Each edge ends on a point just above the lower limit: by chance one more point follows, on a whole
    // accumulation, or none. No estimate is near every run: it is only held within a factor of two.
    bool endsByChance = false;
};

struct Outcome {
    double before = 0;      // the estimate before the first point
    double took = 0;        // what the scan took from there
    double halfway = 0;     // the estimate at the first point past half of that
    double halfwayLeft = 0; // what actually remained then
    double quarterway = 0;  // the same a quarter of the way through
    double quarterwayLeft = 0;
};

// One run of the case; with `stopAtTurn`, Stop is pressed at that turn of the user.
std::vector<EstimateSeen> runScan(const BenchCase& c, uint64_t seed, int stopAtTurn = 0) {
    KelvaneLibrary kelvane;
    BenchSession b(kelvane, c.model, c.connection, c.eye, seed);
    if (c.setup)
        c.setup(b.events.runSetupGiven);
    std::vector<EstimateSeen> seen;
    b.events.onTimeLeft = [&](std::optional<double> seconds, bool beforeFirstPoint) {
        seen.push_back({b.bench.clock().seconds(), seconds, beforeFirstPoint});
    };
    if (stopAtTurn > 0)
        b.events.onTurn = [&](int turn) {
            if (turn == stopAtTurn)
                b.session.stopClicked();
        };
    b.run();
    EXPECT_TRUE(b.messages.messages().empty()) << c.name << ": " << b.messages.texts()[0];
    return seen;
}

Outcome measure(const BenchCase& c, uint64_t seed) {
    const std::vector<EstimateSeen> seen = runScan(c, seed);
    Outcome o;
    // One estimate before the first point, one after each, and none at the end.
    if (seen.size() < 3 || !seen.front().beforeFirstPoint || seen.back().seconds) {
        ADD_FAILURE() << c.name << ": no estimate before the first point, or none cleared at the end";
        return o;
    }
    const double start = seen.front().clockSec, end = seen.back().clockSec;
    o.before = *seen.front().seconds;
    o.took = end - start;
    const auto estimateAt = [&](double share, double& estimate, double& left) {
        for (const EstimateSeen& e : seen)
            if (e.seconds && !e.beforeFirstPoint && e.clockSec - start >= o.took * share) {
                estimate = *e.seconds;
                left = end - e.clockSec;
                return;
            }
    };
    estimateAt(0.25, o.quarterway, o.quarterwayLeft);
    estimateAt(0.5, o.halfway, o.halfwayLeft);
    return o;
}

// The setup page's limits changed from their defaults; a zero leaves the default.
struct Limits {
    double lower = 0;
    double upper = 0;
    int16_t errors = 0;
    int16_t maxAccum = 0;
    int16_t step = 0;
    bool full = false; // every accumulation run to its errors or its time
};
std::function<void(RunSetup&)> changed(Limits l) {
    return [l](RunSetup& r) {
        SetupParameters& s = r.setup;
        s.lowerBERLimit = l.lower > 0 ? l.lower : s.lowerBERLimit;
        s.upperBERLimit = l.upper > 0 ? l.upper : s.upperBERLimit;
        s.errorsPerPoint = l.errors > 0 ? l.errors : s.errorsPerPoint;
        s.maxAccumTimeSec = l.maxAccum > 0 ? l.maxAccum : s.maxAccumTimeSec;
        s.stepSizePS = l.step > 0 ? l.step : s.stepSizePS;
        s.decideEarly = !l.full;
    };
}

const std::vector<BenchCase>& benchCases() {
    static const std::vector<BenchCase> cases = {
        {"default setup", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 2, 15, 51}, {}},
        {"default setup, 8 Gb/s", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{8e9, 2, 15, 1}, {}},
        {"default setup, 16 Gb/s, steep",
         SimulatedModel::QX460,
         "QX460-GPIB",
         EyeParameters{16e9, 1, 6, 31, 0.3},
         {},
         true},
        {"to 1e-12, 1000 s", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 2, 15, 51},
         changed({.lower = 1e-12, .maxAccum = 1000})},
        {"to 1e-12, 100 errors, 100 s", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 2, 15, 51},
         changed({.lower = 1e-12, .errors = 100, .maxAccum = 100})},
        {"mostly DJ", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 1, 30, 51},
         changed({.lower = 1e-10})},
        {"nearly all DJ", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 0.7, 40, 51},
         changed({.lower = 1e-11, .maxAccum = 60})},
        {"nearly all RJ", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 5, 2, 51},
         changed({.lower = 1e-11, .maxAccum = 60})},
        {"pure RJ, 5 Gb/s, step 2", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{5e9, 4, 0, 1},
         changed({.lower = 1e-10, .maxAccum = 30, .step = 2})},
        {"default setup, in full", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 2, 15, 51},
         changed({.full = true})},
        {"2.5 Gb/s, step 3", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{2.5e9, 6, 60, 1},
         changed({.lower = 1e-10, .maxAccum = 100, .step = 3})},
        {"25 Gb/s, 1000 errors", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{25e9, 1, 8, 1},
         changed({.lower = 1e-11, .errors = 1000, .maxAccum = 60})},
        {"QX316, 1e-4 to 1e-9", SimulatedModel::QX316, "QX316-GPIB", EyeParameters{8e9, 3, 20, 1},
         changed({.lower = 1e-9, .upper = 1e-4, .errors = 100})},
        {"QX316, out of time at 1e-11", SimulatedModel::QX316, "QX316-GPIB", EyeParameters{8e9, 3, 20, 1},
         changed({.lower = 1e-11, .upper = 1e-4, .errors = 100})},
        {"back-to-back", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{10e9, 1.5, 10, 1},
         [](RunSetup& r) { r.setup = defaultSetup(true, "QX318-GPIB"); }},
        {"typed start edges", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 2, 15, 51},
         [](RunSetup& r) {
             r.setup.manualStartEdges = true;
             r.leftStartPS = 20;
             r.rightStartPS = 82;
             r.setup.lowerBERLimit = 1e-11;
             r.setup.maxAccumTimeSec = 30;
         }},
    };
    return cases;
}

// Over twenty seeded runs of each case: the estimate before the first point within a factor of two of
// what the run took, every time, and of 1.7 in the median run; the estimate halfway through within 30 % of
// what remained in most runs, unbiased and on average less than a third off in every case; a quarter and half
// of the way through, off by little on average over all runs. Where an edge ends near the lower limit on a
// long accumulation, chance decides whether one more follows (a count of a few errors either side of the
// limit, or none), and no estimate can foresee it: there the estimate weighs both outcomes; where they lie
// too far apart for that, before the first point it is held within a factor of two of each.
TEST(RunTimeEstimateTest, OnTheSimulatedBenchTheEstimatesHoldTheTimeRunsTake) {
    constexpr int kSeeds = 20;
    int runs = 0, withinThirtyPercent = 0;
    double quarterwayOff = 0, halfwayOff = 0; // sums of the relative errors' sizes
    for (const BenchCase& c : benchCases()) {
        std::vector<double> errors;
        double caseOff = 0;
        std::vector<double> beforeRatios;
        for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
            const Outcome o = measure(c, seed);
            beforeRatios.push_back(o.before / o.took);
            EXPECT_GE(o.before, o.took / 2) << c.name << ", seed " << seed;
            EXPECT_LE(o.before, o.took * 2) << c.name << ", seed " << seed;
            if (c.endsByChance)
                continue;
            const double error = o.halfway / o.halfwayLeft - 1;
            errors.push_back(error);
            ++runs;
            withinThirtyPercent += std::fabs(error) <= 0.3;
            halfwayOff += std::fabs(error);
            caseOff += std::fabs(error) / kSeeds;
            quarterwayOff += std::fabs(o.quarterway / o.quarterwayLeft - 1);
        }
        if (c.endsByChance)
            continue;
        std::sort(errors.begin(), errors.end());
        EXPECT_NEAR(errors[kSeeds / 2], 0, 0.15) << c.name << ": the median error halfway";
        EXPECT_LE(caseOff, 1 / 3.0) << c.name << ": the mean error size halfway";
        std::sort(beforeRatios.begin(), beforeRatios.end());
        EXPECT_NEAR(std::log(beforeRatios[kSeeds / 2]), 0, std::log(1.7))
            << c.name << ": before the first point";
    }
    EXPECT_GE(withinThirtyPercent, runs * 85 / 100);
    EXPECT_LE(quarterwayOff / runs, 0.12);
    EXPECT_LE(halfwayOff / runs, 0.12);
}

TEST(RunTimeEstimateTest, AStoppedRunClearsItsEstimate) {
    const std::vector<EstimateSeen> seen = runScan(benchCases()[0], 1, 3);
    ASSERT_EQ(seen.size(), 1u + 3u + 1u); // before the first point, three points, cleared
    EXPECT_TRUE(seen.front().beforeFirstPoint);
    EXPECT_FALSE(seen.back().seconds);
}

} // namespace
