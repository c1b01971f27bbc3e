// SPDX-License-Identifier: MIT
// Headless "Read From File": reads a log file, fits it and collects every message the page would show.
#pragma once

#include "KelvaneLibrary.h"
#include "MeasurementSession.h"
#include "Messenger.h"
#include "ProgramState.h"

#include <iosfwd>
#include <optional>
#include <string>

class LogAnalysis {
public:
    // Fits by `method`; messages are echoed to `messageEcho` as they arrive.
    LogAnalysis(const FitMethod& method, std::ostream& messageEcho);

    // Reads and fits `path`, then applies list entry `limitIndex` as the extrapolation limit when one is
    // given. Returns true when the whole file was read.
    bool run(const std::string& path, std::optional<int> limitIndex);

    const ProgramState& state() const { return m_session.state(); }
    MeasurementSession& session() { return m_session; }
    RecordingMessenger& messenger() { return m_messenger; }
    // True when an error was shown (not a warning).
    bool errorShown() const { return m_messenger.anyError(); }

private:
    struct NoSetup : SetupSource {
        RunSetup runSetup() override { return {}; }
    };
    RecordingMessenger m_messenger;
    KelvaneLibrary m_kelvane;
    SessionEvents m_events;
    NoSetup m_setup;
    MeasurementSession m_session;
};

// "warning: " and the deep-extrapolation warning of the record, on a line, when there is one.
void warnOfDeepExtrapolation(const ProgramState& state, std::ostream& err);

// Says noJitterFiguresText on a line of `err` when the fit has no jitter figures; returns whether it had
// none.
bool reportNoJitterFigures(const FitResults& fit, std::ostream& err);

// "warning: " and the record's runFaultWarning, on a line, when there is one.
void warnOfRunFault(const MeasurementRecord& record, std::ostream& err);

// The results page as text, one figure a line: its caption, padded, and its value in its format; then
// the other fit's figures and, as the page shows them, the fit's warnings ("Warning: ...").
void printResults(const ProgramState& state, std::ostream& out);
