// SPDX-License-Identifier: MIT
// Sessions on threads of their own, driven from the test's thread as a front end drives them, on the
// simulated bench in virtual time.
#include "BenchSession.h"
#include "HostedInstrument.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(SessionHostTest, TwoInstrumentsRunSideBySideAndReportOnTheFrontEndsThread) {
    KelvaneLibrary kelvane;
    HostedInstrument a(kelvane, SimulatedModel::QX318, "QX318-GPIB");
    HostedInstrument b(kelvane, SimulatedModel::QX460, "QX460-GPIB");
    a.run();
    b.run(); // both scans now measure at once
    a.host.settle();
    b.host.settle();
    for (HostedInstrument* i : {&a, &b}) {
        const SessionSnapshot& shown = i->host.shown();
        EXPECT_TRUE(i->messages.texts().empty());
        EXPECT_FALSE(shown.runActive());
        EXPECT_TRUE(shown.unlogged);
        EXPECT_TRUE(hasJitterFigures(shown.state.fit));
        ASSERT_FALSE(i->events.threads.empty());
        EXPECT_TRUE(
            std::ranges::all_of(i->events.threads, [](auto id) { return id == std::this_thread::get_id(); }));
        EXPECT_EQ(std::ranges::count(i->log, "CalculationsDone"), 1);
    }
    // What the front end was shown is the session's own run, as one made without a host makes it.
    BenchSession direct(kelvane, SimulatedModel::QX318, "QX318-GPIB");
    direct.run();
    EXPECT_EQ(a.host.shown().state.fit.totalJitterPS, direct.session.state().fit.totalJitterPS);
    EXPECT_EQ(a.host.shown().state.record.leftPointCount, direct.session.record().leftPointCount);
    EXPECT_EQ(a.host.shown().chart.usedCount(BathtubChartModel::Left),
              direct.session.chart().usedCount(BathtubChartModel::Left));
}

// The session's thread is inside the run when the front end answers its question: the Stop sent then is
// taken at once, before the first point, and the log button follows at the user's turn.
TEST(SessionHostTest, AStopIsTakenAtOnceWhileTheSessionsThreadIsBusy) {
    KelvaneLibrary kelvane;
    HostedInstrument i(kelvane, SimulatedModel::QX318, "QX318-GPIB");
    i.events.onRunSetup = [&] { i.host.stop(); };
    i.run();
    i.host.settle();
    EXPECT_EQ(i.host.shown().state.record.leftPointCount + i.host.shown().state.record.rightPointCount, 0);
    // Said where it was taken, then by the scan that took it.
    const auto stopping = std::ranges::find(i.log, "status \"stopping measurements\"");
    EXPECT_NE(std::find(stopping, i.log.end(), "stopped \"measurements stopped before the first point\""),
              i.log.end());
    EXPECT_EQ(i.host.shown().runView.logCaption, "Log To File");

    // What the session shows a person is asked on this thread, while the session waits.
    i.host.send([](MeasurementSession& s) {
        s.connect("None", 0);
        s.runClicked();
    });
    i.host.settle();
    EXPECT_EQ(i.messages.texts().back(), "No BERT Connection established, goto JitterSetupControl");
}

// In lockstep the front end has the user's turn after every point, and what it throws there ends the run
// where it stands, as it would had the session called the front end itself: no further point is measured,
// and the throw comes out of the command that ran the run.
TEST(SessionHostTest, InLockstepWhatTheFrontEndThrowsAtItsTurnEndsTheRunThere) {
    struct Abort {};
    KelvaneLibrary kelvane;
    HostedInstrument i(kelvane, SimulatedModel::QX318, "QX318-GPIB");
    i.host.settle(); // connected: nothing is on its way when lockstep begins
    i.host.setLockstep(true);
    i.events.onTurn = [](int turn) {
        if (turn == 2)
            throw Abort{};
    };
    i.host.send([](MeasurementSession& s) { s.runClicked(); });
    ASSERT_TRUE(i.timer.armed);
    EXPECT_THROW(i.timer.fire(), Abort);
    EXPECT_EQ(i.events.turns, 2);
    EXPECT_EQ(i.events.readings.size(), 2u);
}

} // namespace
