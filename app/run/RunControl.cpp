// SPDX-License-Identifier: MIT
// Run control of the bathtub page.
#include "RunControl.h"

RunControl::RunControl(const ConnectionState& connection, SessionEvents& events, Messenger& messenger,
                       OneShotTimer& timer, std::function<void(const StopFlag& stopRequested)> measure)
    : m_connection(connection), m_events(events), m_messenger(messenger), m_timer(timer),
      m_measure(std::move(measure)) {}

// Every change of state is announced, so the page redraws its controls from view().
void RunControl::setState(RunState state) {
    m_state = state;
    m_events.runStateChanged();
}

void RunControl::runClicked() {
    // A second Run click while armed or running does nothing.
    if (active())
        return;
    if (m_connection.bertConnectionType == kConnectionNone) {
        m_messenger.showMessage("No BERT Connection established, goto JitterSetupControl", {},
                                Severity::Warning);
        return;
    }
    // The page enters its running state: Run, Read File and the limit list are disabled, and the
    // log button turns into a bold Stop, so logButtonStops() holds.
    m_view.limitListEnabled = false;
    m_view.runEnabled = false;
    m_view.readFileEnabled = false;
    m_view.logCaption = kStopCaption;
    m_view.logBold = true;
    // A stop left over from the previous run is cleared before arming.
    m_stopRequested = false;
    setState(RunState::Armed);
    m_timer.start(kArmingMs, [this] { timerTick(); });
}

void RunControl::stopClicked() {
    if (!active())
        return;
    // A Stop taken at once was said where it was taken.
    if (!m_stopRequested)
        m_events.setStatusText(kStoppingText);
    m_view.logCaption = "Log To File";
    m_view.logBold = false;
    m_view.logEnabled = false;
    // The state is left as it is: the run only ends when m_measure returns.
    m_stopRequested = true;
    m_events.runStateChanged();
}

void RunControl::timerTick() {
    // A tick that comes after a Stop has left Armed does nothing.
    m_timer.stop();
    if (m_state != RunState::Armed)
        return;
    setState(RunState::Running);
    // Whatever ends the run, even an abort that passes through, the page returns to idle.
    struct BackToIdle {
        RunControl& run;
        // The destructor runs whether m_measure returns or throws, so the controls are always
        // enabled again. The caption is reset only while it still says Stop, since stopClicked may
        // already have reset it.
        ~BackToIdle() {
            if (run.logButtonStops()) {
                run.m_view.logCaption = "Log To File";
                run.m_view.logBold = false;
            }
            run.m_view.runEnabled = run.m_view.readFileEnabled = run.m_view.limitListEnabled = true;
            run.m_view.logEnabled = true;
            run.setState(RunState::Idle);
        }
    } backToIdle{*this};
    // The flag is passed by reference, so a Stop taken during the scan is seen by the measurement.
    m_measure(m_stopRequested);
}
