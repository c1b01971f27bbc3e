// SPDX-License-Identifier: MIT
// A measurement session on the simulated bench, as the command line drives one: an instrument placed
// at GPIB address 17 and connected, the setup page's defaults for it, and a timer the test fires.
#pragma once

#include "KelvaneLibrary.h"
#include "ManualTimer.h"
#include "MeasurementSession.h"
#include "RecordingEvents.h"
#include "SetupLists.h"
#include "SimulatedBench.h"

#include <gtest/gtest.h>

class BenchSession {
public:
    static constexpr int kAddress = 17;

    BenchSession(KelvaneLibrary& kelvane, SimulatedModel model, const std::string& key,
                 const EyeParameters& eye = {}, uint64_t seed = 1)
        : session({kelvane, messages, InstrumentServices{bench, bench.sleeper(), bench.clock(), timer}},
                  events, events) {
        bench.place(kAddress, model, eye, seed);
        EXPECT_TRUE(session.connect(key, kAddress)) << key;
        events.setup = defaultSetup(false, session.state().connection.bertConnectionType);
    }

    // Run, then the timer's tick: one whole run.
    void run() {
        session.runClicked();
        timer.fire();
    }

    SimulatedBench bench; // outlives the driver the session's connection owns
    RecordingMessenger messages;
    std::vector<std::string> log;
    RecordingEvents events{log};
    ManualTimer timer;
    MeasurementSession session;
};
