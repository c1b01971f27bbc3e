// SPDX-License-Identifier: MIT
// The measurement run wired for tests: a scripted instrument as the QX318 connection, a recording page,
// virtual time, a timer the test fires, and the real fit and numeric library.
#pragma once

#include "BathtubActions.h"
#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "BathtubScan.h"
#include "KelvaneLibrary.h"
#include "ManualTimer.h"
#include "ProgramState.h"
#include "RecordingRunPage.h"
#include "RunControl.h"
#include "ScriptedBERT.h"
#include "SetupLists.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>

class RunFixture : public testing::Test {
protected:
    std::vector<std::string> log;
    ProgramState state;
    MeasurementRecord& record = state.record;
    BathtubChartModel chart;
    KelvaneLibrary kelvane;
    RecordingMessenger messages;
    VirtualClock clock;
    VirtualSleeper sleeper{clock};
    RecordingRunPage page{log};
    ScriptedBERT* bert = nullptr; // owned by the connection
    BathtubScan scan{state, chart, kelvane, messages, sleeper, clock, page};
    BathtubFit fit{record, state.fit, chart, kelvane, messages, page};
    BathtubActions actions{record, state.fit, chart, fit, messages};
    ManualTimer timer;
    RunControl run{state, actions, fit, scan, page, messages, timer, clock};
    SetupParameters setup = defaultSetup(false, "QX318-GPIB"); // what the setup page holds
    bool stop = false;

    RunFixture() {
        auto instrument = std::make_unique<ScriptedBERT>(record, log);
        bert = instrument.get();
        state.connection.bertQX318 = std::move(instrument);
        state.connection.bertConnectionType = "QX318-GPIB";
        state.connection.heartbeatSec = 0.1;
        record.setup = setup;
        page.onMeasStarting = [this] { record.setup = setup; };
    }

    void runScan() { scan.RunBathtubScan(stop); }

    // Run, then the timer's tick: one whole run.
    void runOnce() {
        run.runClicked();
        timer.fire();
    }

    std::vector<ScanReading> readingsOf(ScanEdge edge) const {
        std::vector<ScanReading> result;
        for (const ScanReading& r : page.readings)
            if (r.edge == edge)
                result.push_back(r);
        return result;
    }
};
