// SPDX-License-Identifier: MIT
// One instrument of a campaign as a test drives it: its own simulated bench, connection and session on a
// thread of its own, and a front end that records what was delivered to it and on which thread.
#pragma once

#include "BenchSession.h"
#include "SessionHost.h"

#include <functional>
#include <thread>
#include <vector>

// A front end: notes the thread every delivery runs on, and can act when the run asks for its setup.
class FrontEnd : public RecordingEvents {
public:
    using RecordingEvents::RecordingEvents;
    std::vector<std::thread::id> threads;
    std::function<void()> onRunSetup;
    void dataReady() override {
        threads.push_back(std::this_thread::get_id());
        RecordingEvents::dataReady();
    }
    RunSetup runSetup() override {
        if (onRunSetup)
            onRunSetup();
        return RecordingEvents::runSetup();
    }
};

// One instrument of a campaign: its own bench, connection and session thread.
struct HostedInstrument {
    HostedInstrument(KelvaneLibrary& kelvane, SimulatedModel model, const std::string& key)
        : host({kelvane, messages, InstrumentServices{bench, bench.sleeper(), bench.clock(), timer}}, events,
               events) {
        bench.place(BenchSession::kAddress, model, {}, 1);
        events.setup = defaultSetup(false, key);
        host.send([key](MeasurementSession& s) { s.connect(key, BenchSession::kAddress); });
    }
    // Run, then the arming second passes: the run then measures on the session's thread.
    void run() {
        host.send([](MeasurementSession& s) { s.runClicked(); });
        host.settle();
        ASSERT_TRUE(timer.armed);
        timer.fire();
    }
    SimulatedBench bench;
    RecordingMessenger messages;
    std::vector<std::string> log;
    FrontEnd events{log};
    ManualTimer timer;
    SessionHost host;
};
