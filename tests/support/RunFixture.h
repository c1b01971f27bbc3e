// SPDX-License-Identifier: MIT
// Runs wired for tests: a scripted instrument as the QX318 connection, a recording front end, virtual
// time and the real numeric library. The scan alone (ScanFixture) or the whole session with a timer the
// test fires (SessionFixture).
#pragma once

#include "BathtubChartModel.h"
#include "BathtubScan.h"
#include "KelvaneLibrary.h"
#include "ManualTimer.h"
#include "MeasurementSession.h"
#include "ProgramState.h"
#include "RecordingEvents.h"
#include "ScriptedBERT.h"
#include "ScriptedVisa.h"
#include "SetupLists.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>

// What every run test shares: one log that the instrument and the front end write in order.
struct RunScene {
    std::vector<std::string> log;
    KelvaneLibrary kelvane;
    RecordingMessenger messages;
    VirtualClock clock;
    VirtualSleeper sleeper{clock};
    RecordingEvents page{log};
    SetupParameters& setup = page.setup; // what the setup page holds
    StopFlag stop{false};

    // Connects a scripted instrument as the QX318 with the default setup.
    ScriptedBERT* connectScripted(ProgramState& state) {
        auto instrument = std::make_unique<ScriptedBERT>(state.record, log);
        ScriptedBERT* bert = instrument.get();
        state.connection.driver = std::move(instrument);
        state.connection.bertConnectionType = "QX318-GPIB";
        state.connection.heartbeatSec = 0.1;
        setup = defaultSetup(false, "QX318-GPIB");
        state.record.setup = setup;
        return bert;
    }

    std::vector<ScanReading> readingsOf(ScanEdge edge) const {
        std::vector<ScanReading> result;
        for (const ScanReading& r : page.readings)
            if (r.edge == edge)
                result.push_back(r);
        return result;
    }
};

// The scan alone, on a state of its own.
class ScanFixture : public testing::Test, protected RunScene {
protected:
    ProgramState state;
    MeasurementRecord& record = state.record;
    BathtubChartModel chart;
    BathtubScan scan{state, chart, kelvane, messages, sleeper, clock, page};
    ScriptedBERT* bert = connectScripted(state); // owned by the connection

    void runScan() { scan.RunBathtubScan(stop); }
};

// The measurement session, as a front end drives it.
class SessionFixture : public testing::Test, protected RunScene {
protected:
    ScriptedVisa visa;
    ManualTimer timer;
    MeasurementSession session{
        {kelvane, messages, InstrumentServices{visa, sleeper, clock, timer}}, page, page};
    ProgramState& state = session.stateForSetUp();
    MeasurementRecord& record = state.record;
    const BathtubChartModel& chart = session.chart();
    const RunControl& run = session.runControl();
    ScriptedBERT* bert = connectScripted(state); // owned by the connection

    // Run, then the timer's tick: one whole run.
    void runOnce() {
        session.runClicked();
        timer.fire();
    }
};
