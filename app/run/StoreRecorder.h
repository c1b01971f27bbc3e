// SPDX-License-Identifier: MIT
// Records the runs a front end logs into a results store, once each: it keeps the readings and times of
// the last run as the session reports them, and adds the run when its log is written.
#pragma once

#include "MeasurementSession.h"
#include "Messenger.h"
#include "ScanReading.h"

#include <cstdint>
#include <string>
#include <vector>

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
    std::vector<ScanReading> m_readings;
    std::string m_startedAt;
    std::string m_endedAt;
    bool m_running = false;
    bool m_recorded = true; // nothing to record before a run
};
