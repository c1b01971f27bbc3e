// SPDX-License-Identifier: MIT
// Turns a finished run into what the results store keeps, the same way for every front end; and records
// the runs the window logs into a store, once each.
#pragma once

#include "MeasurementSession.h"
#include "Messenger.h"
#include "ScanReading.h"

#include <cstdint>
#include <string>
#include <vector>

// What a front end saw of a run beside the session: the readings it was told, the messages shown, and
// when the run started and ended (UTC, ISO 8601 with milliseconds).
struct RunTrace {
    std::vector<ScanReading> readings;
    std::vector<std::string> messages;
    std::string startedAt;
    std::string endedAt;
};

// The store's record of the session's last run, once it has ended: its record, fits and best estimate, its
// labels, the instrument model that measured it and where (on bus `busName` as the programs take it: "sim",
// "visa"...), its log, the readings and messages of `trace`, the report `reportJson` (what `measure --json`
// prints), and the status the run's outcome gives, with the outcome's reason after the messages. The
// campaign fields are the caller's.
StoredMeasurement recordRun(const MeasurementSession& session, const RunTrace& trace,
                            const std::string& busName, const std::string& reportJson);

// The window's recorder: it keeps the readings and times of the last run as the session reports them, and
// adds the run to the store when its log is written.
class StoreRecorder {
public:
    explicit StoreRecorder(Messenger& messenger) : m_messenger(messenger) {}

    // The bus as the programs take it ("sim", "visa"...), for the connection type recorded.
    void setBusName(const std::string& busName) { m_busName = busName; }
    // The store runs are recorded into, an SQLite file or a postgresql:// URL; empty: none.
    void setStore(const std::string& url) { m_store = url; }
    const std::string& store() const { return m_store; }

    // What the session tells: a run starts, a reading was taken, the run is idle again.
    void runStarting();
    void readingTaken(const ScanReading& reading);
    // A note the run said (runNote), kept among its messages.
    void noteTaken(const std::string& text);
    void runEnded();

    // After the session wrote its log: adds the run on show, with its readings and provenance, to the
    // store, unless there is no store, the points on show come from no run, or the run was added already.
    // A store that cannot be opened or written is said through the messenger ("Error in storing the
    // measurement: ..."). Returns the id given, or 0 when nothing was added.
    int64_t logged(const MeasurementSession& session);

private:
    Messenger& m_messenger;
    std::string m_busName;
    std::string m_store;
    RunTrace m_trace;
    bool m_running = false;
    bool m_recorded = true; // nothing to record before a run
};
