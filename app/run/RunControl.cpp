// SPDX-License-Identifier: MIT
// Run control of the bathtub page.
#include "RunControl.h"

#include "ElapsedTime.h"

#include <exception>

namespace {

constexpr double kSecondsPerDay = 86400;

} // namespace

RunControl::RunControl(ProgramState& state, BathtubActions& actions, BathtubFit& fit, BathtubScan& scan,
                       RunPage& page, Messenger& messenger, OneShotTimer& timer, const Stopwatch& stopwatch)
    : m_program(state), m_actions(actions), m_fit(fit), m_scan(scan), m_page(page), m_messenger(messenger),
      m_timer(timer), m_stopwatch(stopwatch) {}

void RunControl::setState(RunState state) {
    m_state = state;
    m_page.runStateChanged();
}

void RunControl::runClicked() {
    if (active())
        return;
    if (m_program.connection.bertConnectionType == kConnectionNone) {
        m_messenger.showMessage("No BERT Connection established, goto JitterSetupControl", {},
                                Severity::Warning);
        return;
    }
    m_view.limitListEnabled = false;
    m_view.runEnabled = false;
    m_view.readFileEnabled = false;
    m_view.logCaption = kStopCaption;
    m_view.logBold = true;
    m_stopRequested = false;
    setState(RunState::Armed);
    m_timer.start(kArmingMs, [this] { timerTick(); });
}

void RunControl::stopClicked() {
    if (!active())
        return;
    m_page.setStatusText("stopping measurements");
    m_view.logCaption = "Log To File";
    m_view.logBold = false;
    m_stopRequested = true;
    m_page.runStateChanged();
}

void RunControl::timerTick() {
    m_timer.stop();
    if (m_state != RunState::Armed)
        return;
    setState(RunState::Running);
    // Whatever ends the run, even an abort that passes through, the page returns to idle.
    struct BackToIdle {
        RunControl& run;
        ~BackToIdle() {
            if (run.logButtonStops()) {
                run.m_view.logCaption = "Log To File";
                run.m_view.logBold = false;
            }
            run.m_view.runEnabled = run.m_view.readFileEnabled = run.m_view.limitListEnabled = true;
            run.setState(RunState::Idle);
        }
    } backToIdle{*this};

    MeasurementRecord& r = m_program.record;
    m_measuredPoints = false;
    m_page.runStarting();
    m_actions.initializeValues();
    m_actions.emptyChart();
    m_page.showInitialValues();
    m_page.measStarting();
    const double started = m_stopwatch.seconds();
    m_scan.RunBathtubScan(m_stopRequested);
    m_elapsedSec = m_stopwatch.seconds() - started;
    // The user's turn once more while the controls still say the run is on: a click held back during the
    // scan's last wait (Stop, a close) is taken as meant for the run, not for the idle page after it.
    m_page.processPendingEvents();
    r.elapsedTime = FormatElapsedTime(m_elapsedSec / kSecondsPerDay, "H:MM:SS");
    m_measuredPoints = m_scan.readingsTaken() > 0;
    if (!m_measuredPoints) {
        // A stop said so itself; a failure says what failed.
        if (!m_stopRequested)
            m_page.setStatusText("the run did not start" + (r.runFault.empty() ? "" : ": " + r.runFault));
        m_page.runNeverStarted();
        return;
    }
    m_page.dataReady();

    const int16_t needed = r.setup.minPointsPerEdge;
    if (r.leftPointCount < needed || r.rightPointCount < needed) {
        m_page.setStatusText("insufficient points measured to calculate Bathtub curve");
        return;
    }
    m_fit.CalculateCurve(false);
    try {
        m_fit.CalculateJitter();
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in CalculateJitter Quindle\r\n") + e.what());
        return;
    }
    m_page.updateMeasurementValues();
    m_page.calculationsDone();
}
