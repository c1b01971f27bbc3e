// SPDX-License-Identifier: MIT
// What a front end shows of a session, copied on the session's thread and handed to the front end's: the
// state without its drivers, the chart, the run's controls and what was logged.
#pragma once

#include "BathtubChartModel.h"
#include "ProgramState.h"
#include "RunControl.h"
#include "RunOutcome.h"

#include <string>

class MeasurementSession;

struct SessionSnapshot {
    SessionSnapshot() = default;
    SessionSnapshot(const SessionSnapshot& other) { *this = other; }
    SessionSnapshot& operator=(const SessionSnapshot& other);

    ProgramState state; // the connection's key, address and heartbeat; never its drivers
    BathtubChartModel chart;
    BathtubChartModel bestCurves;
    RunViewState runView;
    RunState runState = RunState::Idle;
    bool stopRequested = false;
    std::string logFile;
    bool unlogged = false;
    bool hasPoints = false;
    double elapsedSec = 0;
    RunOutcome outcome; // how the last run ended

    bool runActive() const { return runState != RunState::Idle; }
};

// Copies what `session` shows; on the session's thread. The charts are copied without their observer.
SessionSnapshot snapshotOf(const MeasurementSession& session);
