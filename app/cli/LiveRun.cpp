// SPDX-License-Identifier: MIT
// A run written to the results store while it measures.
#include "LiveRun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

LeaseTiming commandLeaseTiming() {
    LeaseTiming timing;
    if (const char* text = std::getenv("QUINDLE_TEST_LEASE_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms >= 100 && ms <= 600000) {
            timing.leaseSec = ms / 1000.0;
            timing.heartbeatSec = timing.leaseSec / 5;
        }
    }
    return timing;
}

std::string processWorkerName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "unknown:" + std::to_string(::getpid());
    return std::string(name) + ":" + std::to_string(::getpid());
}

LiveRun::LiveRun(const std::string& url, const StoreLimits& limits, const StoredMeasurement& head,
                 const std::string& worker, LeaseTiming timing)
    : m_store(openResultStore(url, limits)), m_worker(worker), m_timing(timing) {
    m_hold = m_store->startRun(head, worker, timing.leaseSec);
    m_thread = std::thread([this] { beat(); });
}

LiveRun::LiveRun(std::unique_ptr<ResultStore> store, RunHold hold, const std::string& worker,
                 LeaseTiming timing)
    : m_store(std::move(store)), m_hold(hold), m_worker(worker), m_timing(timing) {
    m_thread = std::thread([this] { beat(); });
}

LiveRun::~LiveRun() {
    stop();
}

void LiveRun::reading(const StoredReading& reading) {
    {
        const std::lock_guard lock(m_mutex);
        m_pending.push_back(reading);
    }
    m_wake.notify_all();
}

void LiveRun::figuresSoFar(std::map<std::string, double> figures) {
    const std::lock_guard lock(m_mutex);
    m_figures = std::move(figures);
}

void LiveRun::timeLeft(std::optional<double> seconds) {
    const std::lock_guard lock(m_mutex);
    m_secondsLeft = seconds;
}

int LiveRun::missedHeartbeats() const {
    const std::lock_guard lock(m_mutex);
    return m_missed;
}

std::string LiveRun::lastMiss() const {
    const std::lock_guard lock(m_mutex);
    return m_lastMiss;
}

void LiveRun::beat() {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    // Readings go in as they come, but no more often than this: a run on an unpaced bench takes thousands
    // a second.
    const Clock::duration readingGap = std::min(seconds(0.5), seconds(m_timing.heartbeatSec));
    Clock::time_point lastCommit = Clock::now();
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping)
            return;
        // The heartbeat waits on this thread, never on the run's: the run measures on while it commits.
        const Clock::time_point due =
            lastCommit + (m_pending.empty() ? seconds(m_timing.heartbeatSec) : readingGap);
        if (Clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        std::vector<StoredReading> readings;
        readings.swap(m_pending);
        const std::optional<double> left = m_secondsLeft;
        std::map<std::string, double> figures;
        figures.swap(m_figures);
        lock.unlock();
        bool committed = false;
        std::string why;
        try {
            // A row another worker took after this one's lease lapsed takes no more of this run's readings;
            // the run ends as planned, and its end is stored only if it is the first.
            m_store->renewLease(m_hold, m_timing.leaseSec, left, readings, figures);
            committed = true;
        } catch (const std::exception& e) {
            why = e.what();
        }
        lock.lock();
        lastCommit = Clock::now();
        if (!committed) {
            ++m_missed;
            m_lastMiss = why;
            m_pending.insert(m_pending.begin(), readings.begin(), readings.end());
            if (m_figures.empty())
                m_figures = std::move(figures);
        }
    }
}

void LiveRun::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

RunFinish LiveRun::finish(StoredMeasurement run) {
    stop();
    run.worker = m_worker;
    return m_store->finishRun(m_hold, run);
}
