// SPDX-License-Identifier: MIT
// Run control: the Run click, the armed timer, the tick's fixed sequence, Stop, and what the page shows.
#include "BenchSession.h"
#include "InstrumentSilent.h"
#include "RecordBuilder.h"
#include "RunFixture.h"

#include <tuple>

namespace {

using RunControlTest = SessionFixture;

TEST_F(RunControlTest, TheUserGetsATurnAfterTheScanWhileTheRunIsStillOn) {
    // A click held back during the scan's last wait must find the run's controls, not the idle page.
    std::string lastTurnAfter;
    page.onTurn = [this, &lastTurnAfter](int) {
        EXPECT_EQ(run.state(), RunState::Running);
        EXPECT_TRUE(run.logButtonStops());
        lastTurnAfter = log.back();
    };
    session.runClicked();
    timer.fire();
    EXPECT_EQ(lastTurnAfter, "status \"done with measurements\"");
}

TEST_F(RunControlTest, RunWithoutAnInstrumentOnlySaysSo) {
    state.connection.bertConnectionType = "None";
    session.runClicked();
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"No BERT Connection established, goto JitterSetupControl"});
    EXPECT_FALSE(timer.armed);
    EXPECT_FALSE(run.active());
    EXPECT_TRUE(run.view().runEnabled);
    EXPECT_EQ(run.view().logCaption, "Log To File");
    EXPECT_TRUE(log.empty());
}

TEST_F(RunControlTest, ARunGoesThroughItsSequenceAndBackToIdle) {
    record.leftPointCount = 3; // whatever was there before is replaced
    session.runClicked();
    EXPECT_EQ(run.state(), RunState::Armed);
    EXPECT_TRUE(timer.armed);
    EXPECT_EQ(timer.armedMs, 1000);
    const RunViewState running = run.view();
    EXPECT_FALSE(running.runEnabled);
    EXPECT_FALSE(running.readFileEnabled);
    EXPECT_FALSE(running.limitListEnabled);
    EXPECT_EQ(running.logCaption, "Stop");
    EXPECT_TRUE(running.logBold);
    EXPECT_TRUE(log.empty()); // nothing is touched before the tick

    page.onTurn = [this](int) {
        EXPECT_EQ(run.state(), RunState::Running);
        session.runClicked(); // a second run cannot start inside the first
    };
    timer.fire();
    EXPECT_FALSE(timer.armed);
    EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];
    // Keep what is shown, reset and announce first, then the scan; at the end the final data, the fit and
    // its announcement.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"showInitialValues", "MeasStarting", "progress 1"}));
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"status \"done with measurements\"", "DataReady",
                                        "updateMeasurementValues", "CalculationsDone"}));
    EXPECT_EQ(record.leftPointCount, 5);
    EXPECT_GT(state.fit.totalJitterPS, 0);
    EXPECT_EQ(record.setup.extrapolationLimit, 1e-12); // from the setup page, after the reset

    EXPECT_EQ(run.state(), RunState::Idle);
    const RunViewState idle;
    EXPECT_EQ(run.view().runEnabled, idle.runEnabled);
    EXPECT_EQ(run.view().readFileEnabled, idle.readFileEnabled);
    EXPECT_EQ(run.view().limitListEnabled, idle.limitListEnabled);
    EXPECT_EQ(run.view().logCaption, idle.logCaption);
    EXPECT_EQ(run.view().logBold, idle.logBold);
}

// The default eye gives 5 accepted points on each edge: exactly the minimum is enough; both edges need it.
TEST_F(RunControlTest, TheFitNeedsTheMinimumOfPointsOnBothEdges) {
    session.adoptMeasurement(idealEyeRecord()); // fitted curves a run must not leave on the chart
    ASSERT_GT(chart.usedCount(BathtubChartModel::LeftBT), 0);
    log.clear();
    bert->delta =
        bert->accumulated = [](double d) { return d < 0 ? gaussianEyeBER(d) : gaussianEyeBER(d, 1); };
    runOnce(); // a steeper right edge: 2 points
    EXPECT_EQ(record.leftPointCount, 5);
    EXPECT_EQ(record.rightPointCount, 2);
    EXPECT_TRUE(page.entries("CalculationsDone").empty());
    EXPECT_EQ(chart.usedCount(BathtubChartModel::LeftBT), 0);
    bert->delta = bert->accumulated = [](double d) { return gaussianEyeBER(d); };

    for (const int16_t minimum : {5, 6}) {
        log.clear();
        setup.minPointsPerEdge = minimum;
        runOnce();
        const bool fitted = minimum == 5;
        EXPECT_EQ(page.entries("CalculationsDone").size(), fitted ? 1u : 0u) << minimum;
        EXPECT_EQ(page.entries("updateMeasurementValues").size(), fitted ? 1u : 0u);
        EXPECT_EQ(page.entries("status \"insufficient").size(), fitted ? 0u : 1u);
    }
    EXPECT_EQ(log.back(), "status \"insufficient points measured to calculate Bathtub curve\"");
    // The figures say why there are none, as the status does.
    EXPECT_EQ(state.best.reason, "insufficient points measured to calculate Bathtub curve: the left edge got "
                                 "5 points and the right edge 5 points; the fit needs 6 points on each edge: "
                                 "a minimum of 5 points per edge would fit these, and a lower measurement "
                                 "limit than 1.00E-08 would measure more");
    EXPECT_EQ(run.state(), RunState::Idle);
}

// A Stop before the first point (while armed, or during the instrument's alignment) is taken at once and
// ends the run there: it measures nothing, and the page gets the measurement before it back.
TEST_F(RunControlTest, StopBeforeTheFirstPointEndsTheRunThere) {
    for (const bool whileAligning : {false, true}) {
        log.clear();
        page.readings.clear();
        session.runClicked();
        if (whileAligning) {
            bert->whileAligning = [this] { session.stopClicked(); };
        } else {
            session.stopClicked();
            EXPECT_TRUE(run.stopRequested());
            EXPECT_EQ(run.view().logCaption, "Log To File"); // a second click logs instead
            EXPECT_FALSE(run.view().logBold);
            EXPECT_TRUE(run.active());
        }
        timer.fire();
        bert->whileAligning = nullptr;
        EXPECT_TRUE(page.readings.empty());
        EXPECT_FALSE(session.measuredPoints());
        const auto statuses = page.entries("status");
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "status \"stopping measurements\""),
                  statuses.end());
        EXPECT_EQ(page.entries("status").back(), "status \"done with measurements\"");
        EXPECT_EQ(page.entries("run"), std::vector<std::string>{"runNeverStarted"});
        EXPECT_TRUE(page.entries("DataReady").empty());
        EXPECT_FALSE(run.active());
    }
    runOnce(); // the next run starts afresh
    EXPECT_EQ(page.readings.size(), 14u);
}

// A run that stores no point gives the measurement before it back as it was shown: the figures of a read
// that could not be fitted too, and fitted by a method chosen meanwhile. A failure after a stop still
// says what failed; Log waits for the end of a stopped run.
TEST_F(RunControlTest, ARunThatStoresNoPointShowsTheMeasurementBeforeItAgain) {
    RecordBuilder unfitted = idealEyeRecord();
    unfitted.right({});
    for (const bool fittable : {false, true}) {
        session.adoptMeasurement(fittable ? idealEyeRecord() : unfitted);
        const FitResults before = state.fit;
        log.clear();
        bert->aligns = false;
        bert->whileAligning = [this, fittable] {
            session.stopClicked();
            EXPECT_FALSE(run.view().logEnabled);
            EXPECT_FALSE(session.logToFile([] { return std::optional<std::string>("never.txt"); }));
            EXPECT_FALSE(fittable && session.chooseFitMethod(FitMethod{true, 0.5}));
        };
        runOnce();
        EXPECT_EQ(page.entries("status").back(), "status \"the run did not start: the auto align failed\"");
        EXPECT_EQ(record.leftPointCount, 4) << fittable;
        EXPECT_EQ(page.entries("updateMeasurementValues").size(), 1u);
        EXPECT_EQ(page.entries("CalculationsDone").size(), 1u);
        EXPECT_EQ(hasJitterFigures(state.fit), fittable);
        EXPECT_EQ(state.fit.totalJitterPS != before.totalJitterPS, fittable); // made by the exact fit
        EXPECT_TRUE(run.view().logEnabled);
        EXPECT_FALSE(session.hasUnloggedPoints());
    }
    // Readings that store no point leave nothing either: the instrument fell silent after the first.
    bert->aligns = true;
    bert->whileAligning = nullptr;
    bert->delta = [calls = 0](double d) mutable -> double {
        if (++calls > 2)
            throw InstrumentSilent("no answer");
        return d == -39 ? 0.4 : gaussianEyeBER(d);
    };
    runOnce();
    EXPECT_GE(session.readingsTaken(), 1);
    EXPECT_EQ(page.entries("status").back(),
              "status \"insufficient points measured to calculate Bathtub curve\"");
    EXPECT_EQ(record.leftPointCount, 4);
    EXPECT_FALSE(session.hasUnloggedPoints());
}

TEST_F(RunControlTest, AStoppedRunWithEnoughPointsIsFitted) {
    // Each edge has 7 readings; stop after the sixth of the right edge, with 5 accepted on each side.
    page.onTurn = [this](int turn) {
        if (turn == 13)
            session.stopClicked();
    };
    runOnce();
    EXPECT_EQ(page.readings.size(), 13u);
    EXPECT_EQ(page.entries("CalculationsDone").size(), 1u);
}

TEST_F(RunControlTest, ElapsedTimeIsTheInstrumentTimeTheRunTook) {
    clock.advance(86000); // the clock's origin does not matter: a run may cross midnight
    // Each delta reading takes 30 s of the (monotonic) clock: 14 points, a start-edge check per edge and
    // the park at the centre; and 1 s between the edges.
    bert->delta = [this](double d) {
        clock.advance(30);
        return gaussianEyeBER(d);
    };
    runOnce();
    EXPECT_EQ(record.elapsedTime, "0:08:31");
    EXPECT_EQ(page.readings[1].seconds, 30);
}

TEST_F(RunControlTest, EachRunStartsFromResetFiguresAndFitsWithWarnings) {
    runOnce();
    ASSERT_GT(state.fit.totalJitterPS, 0);
    // A second run: a scattered left edge, and then one with too few points.
    bert->delta = [](double d) { return d == -37 ? 5e-8 : gaussianEyeBER(d); };
    runOnce();
    EXPECT_TRUE(messages.texts().at(0).starts_with("Coeff of Determination for left curve is: "))
        << messages.texts()[0];
    setup.minPointsPerEdge = 10;
    runOnce();
    EXPECT_EQ(state.fit.totalJitterPS, 0);
    EXPECT_EQ(state.fit.randomJitterSigmaPS, 0);
}

TEST_F(RunControlTest, StopIsIgnoredWhenNoRunIsActive) {
    session.stopClicked();
    EXPECT_FALSE(run.stopRequested());
    EXPECT_TRUE(log.empty());
}

// An instrument silent for a while mid-run: each retry (said) clears it and takes the point again, and
// the run measures what an undisturbed run measures; without retries it fails as a command that could not
// be sent has always failed a run, and with fewer than the silence needs, at the last retry.
struct Silence {
    long after;     // commands handled before the silence
    double seconds; // of virtual time
    int retries;
    bool recovers;
    size_t messages; // shown, each asking to be acknowledged
    const char* reason;
};

class TimeOutRecoveryTest : public testing::TestWithParam<Silence> {};

TEST_P(TimeOutRecoveryTest, RetriesCoverASilenceOrTheRunFailsAsItDid) {
    const Silence& c = GetParam();
    KelvaneLibrary kelvane;
    BenchSession calm(kelvane, SimulatedModel::QX318, "QX318-GPIB", {}, 7),
        silent(kelvane, SimulatedModel::QX318, "QX318-GPIB", {}, 7);
    calm.run();
    SimulatedInstrument& instrument = *silent.bench.instrumentAt(BenchSession::kAddress);
    instrument.faults.silentAfterCommands = c.after;
    instrument.faults.silentForSec = c.seconds;
    silent.events.setup.retries = static_cast<int16_t>(c.retries);
    silent.run();

    // Each retry a note that asks nobody to acknowledge it; only a run that fails shows a message.
    EXPECT_EQ(silent.events.notes.size(), static_cast<size_t>(c.retries));
    ASSERT_EQ(silent.messages.messages().size(), c.messages);
    EXPECT_EQ(instrument.clears(), c.retries);
    EXPECT_EQ(silent.session.runOutcome().reason, c.reason);
    const FitResults &got = silent.session.state().fit, &want = calm.session.state().fit;
    if (c.recovers) {
        EXPECT_EQ(std::tuple(got.totalJitterPS, got.randomJitterPS, got.deterministicJitterPS),
                  std::tuple(want.totalJitterPS, want.randomJitterPS, want.deterministicJitterPS));
    }
}

// From its 58th command the silence falls in an accumulation, whose gate a clear must give back. Each
// try takes 5 s to time out and each retry waits 2 s after clearing: the second retry starts 14 s into
// the silence, and would start within 12 s of it without the waits.
INSTANTIATE_TEST_SUITE_P(Silences, TimeOutRecoveryTest,
                         testing::Values(
                             // Covered by the retries.
                             Silence{58, 12, 2, true, 0, ""},
                             // Without retries the first command it does not take ends the run, as ever.
                             Silence{50, 10, 0, false, 2, "Type mismatch: '' is not a number"},
                             // Longer than the retries cover.
                             Silence{50, 60, 2, false, 1,
                                     "The instrument did not take a command (GPIB0::17::INSTR, INPUT1:DELAY "
                                     "-3.2E-11)"}));

} // namespace
