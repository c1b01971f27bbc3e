// SPDX-License-Identifier: MIT
// Turns finished runs into stored measurements, and records the window's logged runs.
#include "StoreRecorder.h"

#include "InstrumentModels.h"
#include "JsonReport.h"
#include "StoredRecord.h"

StoredMeasurement recordRun(const MeasurementSession& session, const RunTrace& trace,
                            const std::string& busName, const std::string& reportJson) {
    const ProgramState& state = session.state();
    // The instrument that measured the run, not the one connected since.
    Provenance provenance;
    provenance.instrumentIdentity = state.origin.identification;
    provenance.connectionType = connectionTypeOf(busName, state.origin.address);
    provenance.address = state.origin.address;
    provenance.startedAt = trace.startedAt;
    // When the trace has no end time because runEnded was not yet reported, the record takes the
    // time of recording.
    provenance.endedAt = trace.endedAt.empty() ? utcTimestampNow() : trace.endedAt;
    StoredMeasurement measurement =
        storedMeasurementOf(state, trace.readings, trace.messages, reportJson, session.logFile(), provenance);
    // When no model matches the origin's connection type, the model stays as storedMeasurementOf
    // left it.
    if (const InstrumentModel* model = findInstrumentModel(state.origin.connectionType))
        measurement.model = model->name;
    measurement.labels = state.origin.labels;
    const RunOutcome& outcome = session.runOutcome();
    measurement.status = storedStatusOf(outcome);
    // The reason goes after the trace's messages, so it is the last message stored.
    if (!outcome.reason.empty())
        measurement.messages.push_back(outcome.reason);
    return measurement;
}

void StoreRecorder::runStarting() {
    // Starting afresh drops the last run's readings and messages. Clearing m_recorded lets the
    // next logged() add this run.
    m_trace = RunTrace{};
    m_trace.startedAt = utcTimestampNow();
    m_running = true;
    m_recorded = false;
}

void StoreRecorder::readingTaken(const ScanReading& reading) {
    m_trace.readings.push_back(reading);
}

void StoreRecorder::noteTaken(const std::string& text) {
    m_trace.messages.push_back(text);
}

void StoreRecorder::runEnded() {
    // Only the first idle report after a start stamps the end time; later ones leave it as it is.
    if (!m_running)
        return;
    m_running = false;
    m_trace.endedAt = utcTimestampNow();
}

int64_t StoreRecorder::logged(const MeasurementSession& session) {
    if (m_store.empty() || m_recorded || m_running || m_trace.readings.empty())
        return 0;
    const std::string report =
        measureJsonReport(session.state(), {}, session.logFile(), m_trace.readings, session.elapsedSec());
    const StoredMeasurement measurement = recordRun(session, m_trace, m_busName, report);
    try {
        // m_recorded is set only after add() returns. A store that failed is therefore tried again
        // the next time the log is written.
        const int64_t id = openResultStore(m_store)->add(measurement);
        m_recorded = true;
        return id;
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in storing the measurement: ") + e.what());
        return 0;
    }
}
