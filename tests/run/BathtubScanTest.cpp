// SPDX-License-Identifier: MIT
// The bathtub scan against a scripted instrument: the order of calls, texts and progress, how each
// reading is judged and stored, the delay wraps, stops, and every way the scan can fail.
#include "BERTQX460.h"
#include "RunFixture.h"
#include "SimulatedBench.h"

#include <map>

namespace {

using BathtubScanTest = ScanFixture;

TEST_F(BathtubScanTest, PreparesTheInstrumentThenMeasuresBothEdgesInOrder) {
    setup.lowerBERLimit = record.setup.lowerBERLimit = 1e-6;
    state.connection.heartbeatSec = 1e-3; // a heartbeat resolves 1e-6 at 10 Gb/s with 10 errors
    runScan();
    EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];
    // The edges start at -39 and +39 ps (tail 1.35e-3, above the upper limit, so no nudge) and end at
    // -35 and +35 ps, where the BER (2.9e-7) falls below the lower limit; that point is accumulated.
    const std::vector<std::string> leftEdge = {"getDeltaBER -39",   "status \"starting left measurements\"",
                                               "getDeltaBER -39",   "progress 4",
                                               "getDeltaBER -38",   "DataReady",
                                               "progress 7",        "getDeltaBER -37",
                                               "DataReady",         "progress 10",
                                               "getDeltaBER -36",   "DataReady",
                                               "progress 13",       "getDeltaBER -35",
                                               "getAccumulatedBER", "DataReady",
                                               "progress 16"};
    std::vector<std::string> expected = {"progress 1",         "status \"Performing Auto Align\"",
                                         "getSyncThreshold",   "setSyncThreshold 0.001",
                                         "doAutoAlign 0.001",  "status \"\"",
                                         "getEyeMeasurements", "setupGatingByError"};
    expected.insert(expected.end(), leftEdge.begin(), leftEdge.end());
    expected.push_back("progress 50");
    for (std::string entry : leftEdge) {
        // The right edge mirrors the left one, from the other side and on the upper half of the bar.
        if (entry.starts_with("getDeltaBER -"))
            entry.erase(12, 1);
        else if (entry.starts_with("progress "))
            entry = "progress " + std::to_string(std::stoi(entry.substr(9)) + 49);
        else if (entry == "status \"starting left measurements\"")
            entry = "status \"starting right measurements\"";
        expected.push_back(entry);
    }
    expected.insert(expected.end(), {"getDeltaBER 0", "progress 100", "status \"done with measurements\""});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(sleeper.sleeps(), std::vector<int>{1000}); // between the edges, with no turn for the user

    ASSERT_EQ(record.leftPointCount, 4);
    EXPECT_EQ(record.leftEdgePoints[0][0], -38);
    EXPECT_EQ(record.leftEdgePoints[3][0], -35);
    EXPECT_DOUBLE_EQ(record.leftEdgePoints[3][1], gaussianEyeBER(-35));
    ASSERT_EQ(record.rightPointCount, 4);
    EXPECT_EQ(record.rightEdgePoints[0][0], 38);
    EXPECT_EQ(page.readings.size(), 10u);
    EXPECT_EQ(page.readings[4].kind, ReadingKind::Accumulated);
    // Beside each reading and stored point, the counts behind it: a delta's whole errors over one
    // heartbeat's bits; a gated accumulation's errorsPerPoint in the bits its BER implies.
    ASSERT_TRUE(state.errorCounts.known);
    const double heartbeatBits = record.Frequency * state.connection.heartbeatSec;
    const ScanReading& delta = page.readings[1];
    EXPECT_EQ(delta.bits, heartbeatBits);
    EXPECT_EQ(delta.errors, std::round(delta.ber * heartbeatBits));
    EXPECT_FALSE(delta.gated);
    EXPECT_EQ(state.errorCounts.left[0].errors, delta.errors);
    const ScanReading& gated = page.readings[4];
    EXPECT_TRUE(gated.gated);
    EXPECT_EQ(gated.errors, record.setup.errorsPerPoint);
    EXPECT_DOUBLE_EQ(gated.bits, gated.errors / gated.ber);
    EXPECT_DOUBLE_EQ(gated.interval.high, berInterval(gated.errors, gated.bits).high);
    EXPECT_TRUE(state.errorCounts.left[3].gated);
    EXPECT_EQ(state.errorCounts.left[4].errors, 0); // no fifth point
    // The chart keeps each drawn point's interval, rejected points' too.
    EXPECT_EQ(chart.interval(BathtubChartModel::Left, 1).high, delta.interval.high);
    EXPECT_GT(chart.interval(BathtubChartModel::LeftRejected, 0).high, 0);
    // Drawn at the point's number in its edge: the rejected first point and the accepted ones after it.
    EXPECT_FLOAT_EQ(chart.point(BathtubChartModel::LeftRejected, 0).x, 0.11f); // -39 ps is 0.11 UI
    EXPECT_FLOAT_EQ(chart.point(BathtubChartModel::Left, 1).x, 0.12f);
    EXPECT_FLOAT_EQ(chart.point(BathtubChartModel::Right, 4).y, static_cast<float>(gaussianEyeBER(35)));
}

TEST_F(BathtubScanTest, AStartEdgeInsideTheRangeIsMovedOutAtMostSixPicoseconds) {
    bert->eyeWidthPS = 60; // starts at -30 and +30 ps, far inside the upper limit
    runScan();
    const std::vector<double> delays = bert->deltaDelays();
    ASSERT_GE(delays.size(), 7u);
    // Six tries outwards, then the first point one further out, where no try was read.
    EXPECT_EQ(std::vector<double>(delays.begin(), delays.begin() + 7),
              (std::vector<double>{-30, -31, -32, -33, -34, -35, -36}));
    EXPECT_EQ(page.readings.at(0).delayPS, -36);
}

struct SyncCase {
    double sync, upper;
    const char* call; // the setting made, or nothing
};

class SyncThreshold : public ScanFixture, public testing::WithParamInterface<SyncCase> {};

TEST_P(SyncThreshold, IsRaisedToTheUpperLimitOrLoweredTo1e3) {
    bert->syncThreshold = GetParam().sync;
    record.setup.upperBERLimit = GetParam().upper;
    runScan();
    const std::vector<std::string> expected =
        GetParam().call[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{GetParam().call};
    EXPECT_EQ(page.entries("setSyncThreshold"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncThreshold,
                         testing::Values(SyncCase{1e-2, 1e-3, "setSyncThreshold 0.001"},
                                         SyncCase{1e-5, 1e-4, "setSyncThreshold 0.0001"},
                                         SyncCase{5e-4, 1e-4, ""}, SyncCase{1e-3, 1e-3, ""},
                                         SyncCase{1e-2, 1e-2, ""},
                                         SyncCase{2e-3, 1e-2, "setSyncThreshold 0.01"}));

// Edges typed by hand at -40 and +40 ps, with scripted readings per delay (delta and accumulated alike).
class ScriptedEdges : public ScanFixture {
protected:
    std::map<double, double> byDelay;

    void typedEdges(double left, double right) {
        record.setup.manualStartEdges = true;
        record.leftStartPS = left;
        record.rightStartPS = right;
    }
    void script(std::map<double, double> readings) {
        byDelay = std::move(readings);
        bert->delta =
            bert->accumulated = [this](double d) { return byDelay.count(d) ? byDelay.at(d) : 1e-4; };
    }
    std::vector<ReadingVerdict> verdicts(ScanEdge edge) const {
        std::vector<ReadingVerdict> v;
        for (const ScanReading& r : readingsOf(edge))
            v.push_back(r.verdict);
        return v;
    }
};

TEST_F(ScriptedEdges, EachReadingIsJudgedAgainstTheLimits) {
    typedEdges(-40, 40);
    // Upper 1e-3, lower 1e-8: a floor of 1e-9 below which nothing is drawn.
    script({{-40, 1e-3}, {-39, 1.1e-3}, {-38, 1e-8}, {-37, 5e-9}, {40, 1e-3}, {39, 1e-9}});
    runScan();
    using V = ReadingVerdict;
    EXPECT_EQ(verdicts(ScanEdge::Left), (std::vector<V>{V::Accepted, V::Rejected, V::Accepted, V::Accepted}));
    EXPECT_EQ(verdicts(ScanEdge::Right), (std::vector<V>{V::Accepted, V::BelowFloor}));
    ASSERT_EQ(record.leftPointCount, 3);
    EXPECT_EQ(record.leftEdgePoints[2][0], -37); // below the lower limit: stored, then the edge ends
    EXPECT_EQ(record.leftEdgePoints[2][1], 5e-9);
    EXPECT_EQ(record.rightPointCount, 1);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::LeftRejected), 2); // at its point number, 1
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Right), 1);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::RightRejected), 0);
    EXPECT_EQ(page.entries("DataReady").size(), 4u);
}

TEST_F(ScriptedEdges, NoErrorsCountedIsKeptOnlyInBackToBackMode) {
    for (const bool backToBack : {false, true}) {
        log.clear();
        page.readings.clear();
        typedEdges(-40, 40);
        record.setup.backToBackMode = backToBack;
        record.setup.lowerBERLimit = 1e-11;
        // At -39 ps the accumulation counts no error: its bound comes back negative.
        script({{-40, 1e-4}, {-39, 2e-12}});
        bert->accumulated = [](double) { return -5e-11; };
        runScan();
        const auto left = readingsOf(ScanEdge::Left);
        ASSERT_EQ(left.size(), 2u) << backToBack; // the edge ends after it either way
        EXPECT_TRUE(left[1].noErrorsCounted);
        EXPECT_EQ(left[1].verdict, backToBack ? ReadingVerdict::Accepted : ReadingVerdict::Rejected);
        ASSERT_EQ(record.leftPointCount, backToBack ? 2 : 1);
        if (backToBack) {
            EXPECT_EQ(record.leftEdgePoints[1][1], 5e-11);
            // Its bound, one over the bits compared, is resampled as one error in them: it may read none.
            const ReadingCounts& none = state.errorCounts.left[1];
            EXPECT_EQ(std::tuple(none.errors, none.bits, none.gated), std::tuple(1.0, 1 / 5e-11, false));
        }
    }
}

// A delta reading of -1 means the delay could not be set: accumulating would measure at the previous
// delay and store it under this one. The point is a failure, and so is an accumulation that failed,
// even in back-to-back mode with an upper limit of 1.
TEST_F(ScriptedEdges, AFailedReadingEndsTheEdgeAndIsNeverStored) {
    typedEdges(-40, 40);
    record.setup.backToBackMode = true;
    record.setup.upperBERLimit = 1;
    script({{-40, 1e-4}, {-39, -1}, {40, 1e-9}});
    bert->accumulated = [](double) { return -1.0; };
    runScan();
    EXPECT_EQ(log[std::find(log.begin(), log.end(), "getDeltaBER -39") - log.begin() + 1], "progress 7");
    for (const ScanEdge edge : {ScanEdge::Left, ScanEdge::Right}) {
        const auto taken = readingsOf(edge);
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken.back().verdict, ReadingVerdict::Failed);
        EXPECT_EQ(taken.back().ber, 1);
    }
    EXPECT_EQ(record.leftPointCount, 1);
    EXPECT_EQ(record.rightPointCount, 0);
    EXPECT_EQ(chart.point(BathtubChartModel::LeftRejected, 1).y, 1.0f);
    EXPECT_EQ(readingsOf(ScanEdge::Right)[0].kind, ReadingKind::Accumulated);
    EXPECT_EQ(record.runFault, "a reading failed on the left edge at -39 ps"); // the first of the two
    EXPECT_EQ(scan.outcome().end, RunEnd::Failed);
    EXPECT_EQ(scan.outcome().reason, record.runFault);
}

// A delta reading exactly at the lowest BER a heartbeat resolves is trusted; one below it is accumulated.
// A gate seen closed at the first poll past the time limit counted its errors per point; one still open
// well past it counted fewer.
TEST_F(ScriptedEdges, TheHeartbeatFloorAndTheTimeLimitDecideHowAReadingIsCounted) {
    typedEdges(-40, 40);
    record.setup.lowerBERLimit = 1e-12;
    const double floor = kelvane.MinBERPerHeartbeat(record.setup.errorsPerPoint, bert->frequencyHz,
                                                    state.connection.heartbeatSec);
    const std::map<double, int> pastTheLimitMs = {{-39, 300}, {-38, 700}};
    script({{-40, floor}, {-39, floor / 2}, {-38, floor / 2}});
    bert->accumulated = [&](double d) {
        if (pastTheLimitMs.count(d))
            sleeper.sleepMs(record.setup.maxAccumTimeSec * 1000 + pastTheLimitMs.at(d));
        return byDelay.count(d) ? byDelay.at(d) : 1e-4;
    };
    runScan();
    const auto left = readingsOf(ScanEdge::Left);
    ASSERT_GE(left.size(), 3u);
    EXPECT_EQ(left[0].kind, ReadingKind::Delta);
    EXPECT_TRUE(left[1].gated);
    EXPECT_EQ(left[1].errors, record.setup.errorsPerPoint);
    EXPECT_FALSE(left[2].gated);
    EXPECT_LT(left[2].errors, record.setup.errorsPerPoint);
}

// On the QX316 an accumulation that ran out of its time gives no reading and ends its edge as planned;
// one that fails at once (its gate could not start) is a fault of the instrument.
TEST_F(ScriptedEdges, OnTheQX316OnlyAnAccumulationThatFailsAtOnceIsAFault) {
    state.connection.bertConnectionType = "QX316-GPIB";
    typedEdges(-40, 40);
    for (const bool timesOut : {true, false}) {
        bert->delta = [](double) { return 1e-12; }; // below what a heartbeat resolves: accumulated
        bert->accumulated = [&](double) {
            if (timesOut)
                sleeper.sleepMs(record.setup.maxAccumTimeSec * 1000);
            return -1.0;
        };
        runScan();
        EXPECT_EQ(record.runFault.empty(), timesOut) << record.runFault;
    }
}

TEST_F(ScriptedEdges, EdgesEndBeforeTheEyeCentre) {
    typedEdges(-2, 2); // the centre is at 0 ps
    script({});
    runScan();
    EXPECT_EQ(bert->deltaDelays(), (std::vector<double>{-2, -1, 2, 1, 0}));
}

TEST_F(ScriptedEdges, AnEdgeMeasures200PointsAndStoresTheFirst100) {
    bert->frequencyHz = 2.5e9; // 400 ps, and a delay range of -200 to 200 ps
    bert->minDelayPS = -200;
    bert->maxDelayPS = 200;
    typedEdges(-500, 500);
    script({});
    page.onTurn = [this](int turn) { stop = turn == 200; }; // no right edge
    runScan();
    EXPECT_EQ(readingsOf(ScanEdge::Left).size(), 200u);
    EXPECT_EQ(page.progress.at(16), 49); // 1, then 3 a point, up to half the bar for the left edge
    EXPECT_EQ(page.progress.at(17), 50);
    EXPECT_EQ(page.progress.at(200), 50);
    EXPECT_EQ(record.leftPointCount, 100);
    EXPECT_EQ(record.leftEdgePoints[99][0], -401);
    EXPECT_EQ(page.entries("DataReady").size(), 200u); // the later points are still drawn and announced
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 200);

    // Without the stop, the edge ends by itself after its 200th point.
    log.clear();
    page.readings.clear();
    page.onTurn = nullptr;
    stop = false;
    typedEdges(-500, 500);
    runScan();
    EXPECT_EQ(readingsOf(ScanEdge::Left).size(), 200u);
    EXPECT_EQ(readingsOf(ScanEdge::Right).size(), 200u);
}

// The delay sent to the instrument stays in its range, whichever side a start edge lies on, while the
// delay stored and drawn goes on without wrapping. Here the range is 0 to 100 ps.
TEST_F(ScriptedEdges, DelaysAreWrappedIntoTheInstrumentsRange) {
    bert->minDelayPS = 0;
    bert->maxDelayPS = 100;
    script({{70, 5e-9}, {30, 5e-9}, {20, 5e-9}, {80, 5e-9}}); // by the delay sent; each ends its edge
    typedEdges(-30, 130);
    runScan();
    EXPECT_EQ(bert->deltaDelays(), (std::vector<double>{70, 30, 50})); // and the park at the centre, 50
    EXPECT_EQ(record.leftEdgePoints[0][0], -30);
    EXPECT_EQ(record.rightEdgePoints[0][0], 130);

    log.clear();
    typedEdges(120, 180); // both above the range: the left start too
    runScan();
    EXPECT_EQ(bert->deltaDelays(), (std::vector<double>{20, 80, 50}));
    EXPECT_EQ(record.leftEdgePoints[0][0], 120);
}

TEST_F(ScriptedEdges, DelaysWrapWhileStepping) {
    // The range is -50 to 50 ps: 50 ps itself is sent as -50.
    log.clear();
    script({{-50, 5e-9}});
    typedEdges(-50, 50);
    runScan();
    EXPECT_EQ(bert->deltaDelays(), (std::vector<double>{-50, -50, 0}));

    log.clear();
    script({});
    typedEdges(45, 145); // the left edge steps through the top of the range
    page.turns = 0;
    page.onTurn = [this](int turn) { stop = turn == 8; };
    runScan();
    EXPECT_EQ(bert->deltaDelays(), (std::vector<double>{45, 46, 47, 48, 49, -50, -49, -48, -5}));
    EXPECT_EQ(record.leftEdgePoints[5][0], 50);
}

// At 10.3125 Gb/s the bit period is 96.97 ps and the range -48 to 48 ps: one period does not fit a range
// rounded to whole picoseconds, yet every delay still lands inside it.
TEST_F(ScriptedEdges, DelaysWrapWithABitPeriodOfNoWholePicoseconds) {
    bert->frequencyHz = 10.3125e9;
    bert->minDelayPS = -48;
    bert->maxDelayPS = 48;
    script({{48, 5e-9}, {-48, 5e-9}});
    typedEdges(-49, 49);
    runScan();
    EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];
    EXPECT_EQ(bert->deltaDelays(), (std::vector<double>{48, -48, 0}));
}

TEST_F(ScriptedEdges, AStopEndsTheScanAfterTheCurrentPoint) {
    typedEdges(-40, 41); // the centre at 0.5 ps
    script({});
    page.onTurn = [this](int turn) { stop = turn == 2; };
    runScan();
    EXPECT_EQ(readingsOf(ScanEdge::Left).size(), 2u);
    EXPECT_TRUE(readingsOf(ScanEdge::Right).empty());
    EXPECT_TRUE(sleeper.sleeps().empty());
    EXPECT_EQ(bert->deltaDelays().back(), 0.5); // parked at the centre all the same, to the fraction
    // The status ends as every scan ends it, and a line of its own says what each edge holds.
    EXPECT_EQ(log.back(), "stopped \"measurements stopped: 2 points on the left edge, 0 on the right\"");
    EXPECT_EQ(log[log.size() - 2], "status \"done with measurements\"");
    EXPECT_EQ(page.progress.back(), 100);
    EXPECT_EQ(scan.outcome().end, RunEnd::Stopped);
}

struct TypedEdges {
    const char* name;
    double left, right;
    std::string message; // empty when usable
};

void PrintTo(const TypedEdges& p, std::ostream* out) {
    *out << p.name;
}

class ManualEdges : public ScriptedEdges, public testing::WithParamInterface<TypedEdges> {};

// Typed edges may lie up to one bit period outside the range of -50 to 50 ps, limits included.
TEST_P(ManualEdges, AreCheckedAgainstEachOtherAndTheRange) {
    typedEdges(GetParam().left, GetParam().right);
    script({});
    runScan();
    if (GetParam().message.empty()) {
        EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];
        EXPECT_EQ(record.EyeWidth, GetParam().right - GetParam().left);
        EXPECT_EQ(record.EyeCenter, (GetParam().left + GetParam().right) / 2);
        EXPECT_EQ(record.eyeCrossingPS, record.EyeCenter - 50);
        EXPECT_FALSE(page.readings.empty());
        EXPECT_TRUE(page.entries("doAutoAlign").empty()); // typed edges need no alignment
    } else {
        EXPECT_EQ(messages.texts(), std::vector<std::string>{GetParam().message});
        EXPECT_TRUE(page.readings.empty());
        EXPECT_FALSE(page.busy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManualEdges,
    testing::Values(
        TypedEdges{"RightLeftOfLeft", 10, 10,
                   "Must manually enter valid left and right eye edges in Jitter Setup"},
        TypedEdges{"AtTheLimits", -150, 150, ""},
        TypedEdges{"LeftTooLow", -150.5, 0,
                   "Manually entered left start edge: -150.5 ps\r\nis less than minimum Delay value: -150"},
        TypedEdges{"LeftTooHigh", 151, 152,
                   "Manually entered left start edge: 151 ps\r\nis greater than maximum Delay value: 150"},
        TypedEdges{
            "RightTooHigh", 0, 150.5,
            "Manually entered right start edge: 150.5 ps\r\nis greater than maximum Delay value: 150"}),
    [](const auto& p) { return p.param.name; });

// At the lowest data rate a bit period of room beyond the range would leave the 16 bits a delay has.
TEST_F(ScriptedEdges, TypedEdgesStayWithinSixteenBits) {
    bert->frequencyHz = 3.1e7;
    bert->minDelayPS = 0;
    bert->maxDelayPS = 32258;
    typedEdges(100, 33000);
    script({});
    runScan();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Manually entered right start edge: 33000 ps\r\nis "
                                                         "greater than maximum Delay value: 32767"});
}

struct FailedStep {
    const char* name;
    std::function<void(ScriptedBERT&)> fail;
    const char* fault; // what the log keeps of it
};

void PrintTo(const FailedStep& p, std::ostream* out) {
    *out << p.name;
}

class PreparationFailure : public ScanFixture, public testing::WithParamInterface<FailedStep> {};

TEST_P(PreparationFailure, EndsTheScanBeforeAnyPoint) {
    GetParam().fail(*bert);
    page.busy = true;
    chart.setPoint(BathtubChartModel::Left, 3, 0.2f, 1e-5f); // a point on show
    runScan();
    // The chart and its view are cleared for the first point, not before: what was on show stays.
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 4);
    EXPECT_TRUE(page.readings.empty());
    EXPECT_TRUE(page.entries("setupGatingByError").empty());
    EXPECT_TRUE(page.entries("status \"done").empty());
    EXPECT_FALSE(page.busy);
    EXPECT_EQ(record.leftPointCount, 0);
    EXPECT_EQ(record.runFault, GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PreparationFailure,
    testing::Values(FailedStep{"SyncThreshold", [](ScriptedBERT& b) { b.syncSets = false; },
                               "the sync threshold could not be set"},
                    FailedStep{"AutoAlign", [](ScriptedBERT& b) { b.aligns = false; },
                               "the auto align failed"},
                    FailedStep{"EyeMeasurements", [](ScriptedBERT& b) { b.eyeMeasured = false; },
                               "the eye could not be measured"}),
    [](const auto& p) { return p.param.name; });

TEST_F(BathtubScanTest, AConnectionWithoutItsDriverMeasuresNothing) {
    record.leftPointCount = 5;
    state.connection.driver.reset();
    for (const char* key : {"QX999-GPIB", "QX316-GPIB"}) {
        messages.clear();
        state.connection.bertConnectionType = key;
        runScan();
        EXPECT_EQ(messages.texts(),
                  std::vector<std::string>{std::string("Unsupported BERT connection: ") + key});
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(record.leftPointCount, 0);
}

// The stand-in driver reports success but measures no eye: with no bit period the run cannot place a
// delay, and says so instead of drawing NaN.
TEST_F(BathtubScanTest, AZeroBitPeriodIsAFault) {
    SimulatedBench bus;
    InstrumentContext context{record, state.connection, messages, sleeper, bus};
    state.connection.driver = std::make_unique<BERTQX460>(context);
    state.connection.bertConnectionType = "QX460-DCOM";
    record.leftStartPS = -5;
    record.rightStartPS = 5;
    runScan();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error in Run Quindle\r\nInvalid bit period: 0 ps"});
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 0);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::LeftRejected), 0);
}

// Delays are 16-bit: a delay that would pass 32767 ps is a fault, and is never sent wrapped.
TEST_F(BathtubScanTest, SixteenBitDelayOverflowIsAFault) {
    bert->minDelayPS = -32768;
    bert->maxDelayPS = 32767;
    bert->eyeCenterPS = 32768;
    bert->eyeWidthPS = 10; // the left edge starts at 32763 ps
    bert->delta = [](double) { return 1e-3; };
    size_t messagesBeforeLastEstimate = 0;
    page.onTimeLeft = [&](auto, bool) { messagesBeforeLastEstimate = messages.messages().size(); };
    runScan();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error in Run Quindle\r\nOverflow"});
    // The estimate went before the message, which may wait for the user.
    ASSERT_FALSE(page.timeLeft.empty());
    EXPECT_FALSE(page.timeLeft.back());
    EXPECT_EQ(messagesBeforeLastEstimate, 0u);
    EXPECT_EQ(record.leftPointCount, 5);       // 32763 to 32767, kept
    for (const double d : bert->deltaDelays()) // 32768 would have wrapped to -32768
        EXPECT_GT(d, -32000);
}

} // namespace
