// SPDX-License-Identifier: MIT
// Run control: the Run click, the armed timer, the tick's fixed sequence, Stop, and what the page shows.
#include "RunFixture.h"

namespace {

using RunControlTest = RunFixture;

TEST_F(RunControlTest, TheUserGetsATurnAfterTheScanWhileTheRunIsStillOn) {
    // A click held back during the scan's last wait must find the run's controls, not the idle page.
    std::string lastTurnAfter;
    page.onTurn = [this, &lastTurnAfter](int) {
        EXPECT_EQ(run.state(), RunState::Running);
        EXPECT_TRUE(run.logButtonStops());
        lastTurnAfter = log.back();
    };
    run.runClicked();
    timer.fire();
    EXPECT_EQ(lastTurnAfter, "status \"done with measurements\"");
}

TEST_F(RunControlTest, RunWithoutAnInstrumentOnlySaysSo) {
    state.connection.bertConnectionType = "None";
    run.runClicked();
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
    // Nor do the rejected points of the measurement before stay on the chart.
    chart.setPoint(BathtubChartModel::RightRejected, 150, 0.9f, 0.1f);
    run.runClicked();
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
        run.runClicked(); // a second run cannot start inside the first
    };
    timer.fire();
    EXPECT_FALSE(timer.armed);
    EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];
    // Keep what is shown, reset and announce first, then the scan; at the end the final data, the fit and
    // its announcement.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"runStarting", "showInitialValues", "MeasStarting", "progress 1"}));
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"status \"done with measurements\"", "DataReady",
                                        "updateMeasurementValues", "CalculationsDone"}));
    EXPECT_EQ(record.leftPointCount, 5);
    EXPECT_LT(chart.usedCount(BathtubChartModel::RightRejected), 150);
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
    bert->delta =
        bert->accumulated = [](double d) { return d < 0 ? gaussianEyeBER(d) : gaussianEyeBER(d, 1); };
    runOnce(); // a steeper right edge: 2 points
    EXPECT_EQ(record.leftPointCount, 5);
    EXPECT_EQ(record.rightPointCount, 2);
    EXPECT_TRUE(page.entries("CalculationsDone").empty());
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
    EXPECT_EQ(run.state(), RunState::Idle);
}

// A Stop before the first point (while armed, or during the instrument's alignment) is taken at once and
// ends the run there: it measures nothing, and the page gets the measurement before it back.
TEST_F(RunControlTest, StopBeforeTheFirstPointEndsTheRunThere) {
    for (const bool whileAligning : {false, true}) {
        log.clear();
        page.readings.clear();
        run.runClicked();
        if (whileAligning) {
            bert->whileAligning = [this] { run.stopClicked(); };
        } else {
            run.stopClicked();
            EXPECT_TRUE(run.stopRequested());
            EXPECT_EQ(run.view().logCaption, "Log To File"); // a second click logs instead
            EXPECT_FALSE(run.view().logBold);
            EXPECT_TRUE(run.active());
        }
        timer.fire();
        bert->whileAligning = nullptr;
        EXPECT_TRUE(page.readings.empty());
        EXPECT_FALSE(run.measuredPoints());
        const auto statuses = page.entries("status");
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "status \"stopping measurements\""),
                  statuses.end());
        EXPECT_EQ(page.entries("status").back(), "status \"measurements stopped before the first point\"");
        EXPECT_EQ(page.entries("run"), (std::vector<std::string>{"runStarting", "runNeverStarted"}));
        EXPECT_TRUE(page.entries("DataReady").empty());
        EXPECT_FALSE(run.active());
    }
    runOnce(); // the next run starts afresh
    EXPECT_EQ(page.readings.size(), 14u);
}

TEST_F(RunControlTest, AStoppedRunWithEnoughPointsIsFitted) {
    // Each edge has 7 readings; stop after the sixth of the right edge, with 5 accepted on each side.
    page.onTurn = [this](int turn) {
        if (turn == 13)
            run.stopClicked();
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
    EXPECT_EQ(messages.texts().at(0).rfind("Coeff of Determination for left curve is: ", 0), 0u)
        << messages.texts()[0];
    setup.minPointsPerEdge = 10;
    runOnce();
    EXPECT_EQ(state.fit.totalJitterPS, 0);
    EXPECT_EQ(state.fit.randomJitterSigmaPS, 0);
}

TEST_F(RunControlTest, StopIsIgnoredWhenNoRunIsActive) {
    run.stopClicked();
    EXPECT_FALSE(run.stopRequested());
    EXPECT_TRUE(log.empty());
}

} // namespace
