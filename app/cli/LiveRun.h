// SPDX-License-Identifier: MIT
// A run written to the results store while it measures, so that anyone reading the store sees it grow: its
// row is "running" from the start, a thread of its own commits the readings taken since the last heartbeat
// with the run's time left and renews its lease, and the run's end goes into the same row whole.
#pragma once

#include "ResultStore.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// How long a run's lease lasts, and how often its heartbeat renews it, s.
struct LeaseTiming {
    double leaseSec = 40;
    double heartbeatSec = 5;
};

// The lease of a command's runs; QUINDLE_TEST_LEASE_MS in the environment sets another lease (its
// heartbeat a fifth of it), for tests only.
LeaseTiming commandLeaseTiming();

// "HOST:PID": how this process names itself as a store's worker.
std::string processWorkerName();

class LiveRun {
public:
    // Starts run `head` (its plan hash, entry, repeat, labels, model, address and start) as running, held
    // by `worker`, in a store of its own on `url` opened with `limits`. Throws StoreError.
    LiveRun(const std::string& url, const StoreLimits& limits, const StoredMeasurement& head,
            const std::string& worker, LeaseTiming timing);
    // Takes over a run already held in `store` (one a worker took from the queue).
    LiveRun(std::unique_ptr<ResultStore> store, RunHold hold, const std::string& worker, LeaseTiming timing);
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // A reading taken, and the run's time left: committed at the next heartbeat.
    void reading(const StoredReading& reading);
    void timeLeft(std::optional<double> seconds);
    // The figures of the points so far (the chosen fit's, without intervals): committed at the next
    // heartbeat in place of the last ones.
    void figuresSoFar(std::map<std::string, double> figures);

    // Ends the heartbeat and stores the run whole in its row (`run.worker` set to this one), unless the
    // row holds a done run already. Throws StoreError when the store cannot take it.
    RunFinish finish(StoredMeasurement run);

    // The row of the run.
    int64_t id() const { return m_hold.id; }
    // A heartbeat that could not be committed (the store away): the readings wait for the next one.
    int missedHeartbeats() const;
    // Why the last missed heartbeat was not committed; empty when none was missed.
    std::string lastMiss() const;

private:
    void beat();
    void stop();

    std::unique_ptr<ResultStore> m_store;
    RunHold m_hold;
    std::string m_worker;
    LeaseTiming m_timing;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<StoredReading> m_pending;
    std::optional<double> m_secondsLeft;
    std::map<std::string, double> m_figures; // not committed yet
    int m_missed = 0;
    std::string m_lastMiss;
    std::thread m_thread;
};
