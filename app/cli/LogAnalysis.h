// SPDX-License-Identifier: MIT
// Headless "Read From File": reads a log file, fits it and collects every message the page would show.
#pragma once

#include "BathtubActions.h"
#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "KelvaneLibrary.h"
#include "Messenger.h"
#include "PageIndicators.h"
#include "ProgramState.h"

#include <iosfwd>
#include <optional>
#include <string>

class LogAnalysis {
public:
    // Messages are echoed to `messageEcho` as they arrive.
    LogAnalysis(ProgramState& state, std::ostream& messageEcho);

    // Resets the figures, reads and fits `path`, then applies list entry `limitIndex` as the
    // extrapolation limit when one is given. Returns true when the whole file was read.
    bool run(const std::string& path, std::optional<int> limitIndex);

    const RecordingMessenger& messenger() const { return m_messenger; }
    RecordingMessenger& messenger() { return m_messenger; }
    // True when an error was shown (not a warning).
    bool errorShown() const;

private:
    ProgramState& m_state;
    RecordingMessenger m_messenger;
    BathtubChartModel m_chart;
    KelvaneLibrary m_kelvane;
    NoPageIndicators m_indicators;
    BathtubFit m_fit;
    BathtubActions m_actions;
};

// True when an error was shown: warnings (the curve-fit quality warnings) and information are none.
bool anyErrorShown(const RecordingMessenger& messenger);

// "warning: " and the deep-extrapolation warning of the record, on a line, when there is one.
void warnOfDeepExtrapolation(const ProgramState& state, std::ostream& err);

// Says noJitterFiguresText on a line of `err` when the fit has no jitter figures; returns whether it had
// none.
bool reportNoJitterFigures(const FitResults& fit, std::ostream& err);

// "warning: " and the record's runFaultWarning, on a line, when there is one.
void warnOfRunFault(const MeasurementRecord& record, std::ostream& err);

// The results page as text, one figure a line: its caption, padded, and its value in its format.
void printResults(const ProgramState& state, std::ostream& out);
