// SPDX-License-Identifier: MIT
// Copies of what a session shows.
#include "SessionSnapshot.h"

#include "MeasurementSession.h"

namespace {

void copyWithoutDrivers(const ProgramState& from, ProgramState& to) {
    to.record = from.record;
    to.fit = from.fit;
    to.connection.bertConnectionType = from.connection.bertConnectionType;
    to.connection.heartbeatSec = from.connection.heartbeatSec;
    to.connection.gpibAddress = from.connection.gpibAddress;
    to.connection.resource = from.connection.resource;
    to.connection.identification = from.connection.identification;
    to.fitMethod = from.fitMethod;
    to.errorCounts = from.errorCounts;
    to.intervals = from.intervals;
    to.goodness = from.goodness;
    to.beside = from.beside;
    to.best = from.best;
    to.origin = from.origin;
}

} // namespace

// The copy constructor also runs through here, so a copied snapshot starts default-built and then
// takes these fields. Assigning into m_shown keeps that same object, and its address, from one
// delivery to the next.
SessionSnapshot& SessionSnapshot::operator=(const SessionSnapshot& other) {
    if (this == &other)
        return *this;
    // The connection is copied field by field, so anything else `state.connection` holds stays as
    // it was rather than being taken from `other`. The other parts listed in copyWithoutDrivers
    // are assigned whole.
    copyWithoutDrivers(other.state, state);
    chart = other.chart;
    bestCurves = other.bestCurves;
    runView = other.runView;
    runState = other.runState;
    stopRequested = other.stopRequested;
    logFile = other.logFile;
    unlogged = other.unlogged;
    hasPoints = other.hasPoints;
    elapsedSec = other.elapsedSec;
    outcome = other.outcome;
    return *this;
}

SessionSnapshot snapshotOf(const MeasurementSession& session) {
    SessionSnapshot s;
    copyWithoutDrivers(session.state(), s.state);
    s.chart = session.chart();
    // Cleared on the copy, so the front end's snapshot carries none of the session chart's
    // observer; bestCurves gets the same below.
    s.chart.observe(nullptr);
    s.bestCurves = session.bestCurves();
    s.bestCurves.observe(nullptr);
    s.runView = session.runControl().view();
    s.runState = session.runControl().state();
    s.stopRequested = session.runControl().stopRequested();
    s.logFile = session.logFile();
    s.unlogged = session.hasUnloggedPoints();
    s.hasPoints = session.hasPoints();
    s.elapsedSec = session.elapsedSec();
    s.outcome = session.runOutcome();
    return s;
}
