// SPDX-License-Identifier: MIT
// Adds measurements to a results store on a thread of its own, so that the next run measures while the
// store makes the last one durable. At most one measurement waits at a time.
#pragma once

#include "ResultStore.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class StoreWriter {
public:
    // The outcome of one add: the id, or why it was not stored.
    struct Added {
        std::string name; // the caller's name for the measurement, for messages
        int64_t id = 0;
        std::string error; // empty when stored
    };

    // Uses `store` from its own thread only, until finish() returned.
    explicit StoreWriter(ResultStore& store);
    ~StoreWriter(); // finishes
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Hands `measurement` over, first waiting for the one before it; returns that one's outcome, if any.
    std::optional<Added> add(StoredMeasurement measurement, const std::string& name);
    // Waits for the measurement handed over last; returns its outcome, if any. No add after it.
    std::optional<Added> finish();

private:
    void work();
    // Waits until the writer holds nothing, then takes the last outcome. Holds `lock`.
    std::optional<Added> collect(std::unique_lock<std::mutex>& lock);

    ResultStore& m_store;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<StoredMeasurement> m_pending;
    std::string m_pendingName;
    bool m_busy = false; // a measurement is pending or being added
    std::optional<Added> m_done;
    bool m_finishing = false;
    std::thread m_thread;
};
