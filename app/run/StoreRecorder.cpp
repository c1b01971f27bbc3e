// SPDX-License-Identifier: MIT
// Records the runs a front end logs into a results store.
#include "StoreRecorder.h"

#include "JsonReport.h"
#include "StoredRecord.h"

void StoreRecorder::runStarting() {
    m_readings.clear();
    m_startedAt = utcTimestampNow();
    m_endedAt.clear();
    m_running = true;
    m_recorded = false;
}

void StoreRecorder::readingTaken(const ScanReading& reading) {
    m_readings.push_back(reading);
}

void StoreRecorder::runEnded() {
    if (!m_running)
        return;
    m_running = false;
    m_endedAt = utcTimestampNow();
}

int64_t StoreRecorder::logged(const MeasurementSession& session) {
    if (m_store.empty() || m_recorded || m_running || m_readings.empty())
        return 0;
    const ProgramState& state = session.state();
    // The instrument that measured the run, not the one connected since.
    Provenance provenance;
    provenance.instrumentIdentity = state.origin.identification;
    provenance.connectionType = connectionTypeOf(m_busName, state.origin.address);
    provenance.address = state.origin.address;
    provenance.startedAt = m_startedAt;
    provenance.endedAt = m_endedAt.empty() ? utcTimestampNow() : m_endedAt;
    const std::string report =
        measureJsonReport(state, {}, session.logFile(), m_readings, session.elapsedSec());
    StoredMeasurement measurement =
        storedMeasurementOf(state, m_readings, {}, report, session.logFile(), provenance);
    const std::string& fault = state.record.runFault;
    measurement.status = fault.empty()                    ? StoredStatus::Done
                         : fault.starts_with("abandoned") ? StoredStatus::Abandoned
                                                          : StoredStatus::Failed;
    if (!fault.empty())
        measurement.messages.push_back(fault);
    try {
        const int64_t id = openResultStore(m_store)->add(measurement);
        m_recorded = true;
        return id;
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in storing the measurement: ") + e.what());
        return 0;
    }
}
