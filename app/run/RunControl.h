// SPDX-License-Identifier: MIT
// Run control: Run arms a one-shot timer, whose tick runs the whole measurement, and Stop asks the scan
// to end after its current point. A state machine without widgets: the page shows its view state and
// forwards the clicks.
#pragma once

#include "ConnectionState.h"
#include "Messenger.h"
#include "SessionEvents.h"
#include "StopFlag.h"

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
    bool logEnabled = true; // a stopped run still ends its point: its log waits until it has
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

    // `measure` is the whole measurement, run inside the timer's tick; it reads the stop request as the
    // scan goes on.
    RunControl(const ConnectionState& connection, SessionEvents& events, Messenger& messenger,
               OneShotTimer& timer, std::function<void(const StopFlag& stopRequested)> measure);

    // Run: with an instrument connected, the page goes into its running state and the timer is armed;
    // without one, only "No BERT Connection established, goto JitterSetupControl" is shown. Ignored
    // while a run is armed or running.
    void runClicked();
    // Stop: the scan ends after its current point, and the log button logs again at once. Only while a
    // run is armed or running.
    void stopClicked();
    // What a Stop says at once.
    static constexpr const char* kStoppingText = "stopping measurements";
    // A Stop taken at once, from any thread: the scan ends after its current point. Whoever takes it says
    // kStoppingText; the log button follows on the session's thread with stopClicked.
    void requestStop() { m_stopRequested = true; }
    // The log button's click is a Stop click while it says so.
    bool logButtonStops() const { return m_view.logCaption == kStopCaption; }

    RunState state() const { return m_state; }
    // True while a run is armed or running: connecting another instrument, closing the window or
    // refitting at another limit must wait until it is false.
    bool active() const { return m_state != RunState::Idle; }
    bool stopRequested() const { return m_stopRequested; }
    const RunViewState& view() const { return m_view; }

private:
    static constexpr const char* kStopCaption = "Stop";
    void timerTick();
    void setState(RunState state);

    const ConnectionState& m_connection;
    SessionEvents& m_events;
    Messenger& m_messenger;
    OneShotTimer& m_timer;
    std::function<void(const StopFlag&)> m_measure;
    RunState m_state = RunState::Idle;
    StopFlag m_stopRequested{false};
    RunViewState m_view;
};
