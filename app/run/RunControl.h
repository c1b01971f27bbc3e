// SPDX-License-Identifier: MIT
// Run control of the bathtub page: Run arms a one-shot timer, whose tick runs the whole measurement
// (reset, announce, scan, time, fit, announce), and Stop asks the scan to end after its current point.
// A state machine without widgets: the page shows its view state and forwards the clicks.
#pragma once

#include "BathtubActions.h"
#include "BathtubFit.h"
#include "BathtubScan.h"
#include "Messenger.h"
#include "ProgramState.h"
#include "RunPage.h"
#include "Stopwatch.h"

#include <functional>
#include <string>

// A timer that fires once, `ms` after it was started, on the thread that started it.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void start(int ms, std::function<void()> tick) = 0;
    virtual void stop() = 0;
};

// What the page's run controls show.
struct RunViewState {
    bool runEnabled = true;
    bool readFileEnabled = true;
    bool limitListEnabled = true;
    std::string logCaption = "Log To File"; // "Stop" while a run can be stopped
    bool logBold = false;
};

enum class RunState {
    Idle,
    Armed,   // Run was clicked; the timer has not fired yet
    Running, // inside the timer's tick
};

class RunControl {
public:
    // The time of one run arming, ms.
    static constexpr int kArmingMs = 1000;

    RunControl(ProgramState& state, BathtubActions& actions, BathtubFit& fit, BathtubScan& scan,
               RunPage& page, Messenger& messenger, OneShotTimer& timer, const Stopwatch& stopwatch);

    // Run: with an instrument connected, the page goes into its running state and the timer is armed;
    // without one, only "No BERT Connection established, goto JitterSetupControl" is shown. Ignored
    // while a run is armed or running.
    void runClicked();
    // Stop: the scan ends after its current point, and the log button logs again at once. Only while a
    // run is armed or running.
    void stopClicked();
    // The log button's click is a Stop click while it says so.
    bool logButtonStops() const { return m_view.logCaption == kStopCaption; }

    RunState state() const { return m_state; }
    // True while a run is armed or running: connecting another instrument, closing the window or
    // refitting at another limit must wait until it is false.
    bool active() const { return m_state != RunState::Idle; }
    bool stopRequested() const { return m_stopRequested; }
    const RunViewState& view() const { return m_view; }
    // Stopwatch seconds the last run's scan took; its text is the record's elapsedTime.
    double elapsedSec() const { return m_elapsedSec; }
    // Whether the last run measured a point: one that did not never started, and changed nothing the
    // page keeps (see RunPage::runNeverStarted).
    bool measuredPoints() const { return m_measuredPoints; }

private:
    static constexpr const char* kStopCaption = "Stop";
    void timerTick();
    void setState(RunState state);

    ProgramState& m_program;
    BathtubActions& m_actions;
    BathtubFit& m_fit;
    BathtubScan& m_scan;
    RunPage& m_page;
    Messenger& m_messenger;
    OneShotTimer& m_timer;
    const Stopwatch& m_stopwatch;
    RunState m_state = RunState::Idle;
    bool m_stopRequested = false;
    RunViewState m_view;
    double m_elapsedSec = 0;
    bool m_measuredPoints = false;
};
