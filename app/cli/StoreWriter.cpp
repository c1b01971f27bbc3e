// SPDX-License-Identifier: MIT
// Adds measurements to a results store on a thread of its own.
#include "StoreWriter.h"

#include <csignal>
#include <pthread.h>

StoreWriter::StoreWriter(ResultStore& store) : m_store(store) {
    // Interrupts stay with the thread that measures.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    m_thread = std::thread([this] { work(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

StoreWriter::~StoreWriter() {
    finish();
}

std::optional<StoreWriter::Added> StoreWriter::collect(std::unique_lock<std::mutex>& lock) {
    // Blocks while an add is in progress. The outcome is moved out and reset, so each outcome is
    // returned once.
    m_changed.wait(lock, [this] { return !m_busy; });
    std::optional<Added> done = std::move(m_done);
    m_done.reset();
    return done;
}

std::optional<StoreWriter::Added> StoreWriter::add(StoredMeasurement measurement, const std::string& name) {
    std::unique_lock lock(m_mutex);
    std::optional<Added> before = collect(lock);
    m_pending = std::move(measurement);
    m_pendingName = name;
    m_busy = true;
    m_changed.notify_all();
    return before;
}

std::optional<StoreWriter::Added> StoreWriter::finish() {
    std::optional<Added> last;
    {
        std::unique_lock lock(m_mutex);
        // A second finish, such as the destructor's after an explicit call, returns nothing and
        // does not join the thread twice.
        if (m_finishing)
            return std::nullopt;
        last = collect(lock);
        m_finishing = true;
        m_changed.notify_all();
    }
    // The join happens outside the lock, because the worker needs the mutex to see `m_finishing`
    // and return.
    m_thread.join();
    return last;
}

void StoreWriter::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending.has_value() || m_finishing; });
        if (!m_pending)
            return;
        const StoredMeasurement measurement = std::move(*m_pending);
        Added added{m_pendingName, 0, {}};
        m_pending.reset();
        // The store works without the mutex held.
        lock.unlock();
        try {
            added.id = m_store.add(measurement);
        } catch (const std::exception& e) {
            // A failure becomes the outcome's error instead of leaving the thread, where an
            // uncaught exception would call std::terminate.
            added.error = e.what();
        }
        lock.lock();
        m_done = std::move(added);
        m_busy = false;
        m_changed.notify_all();
    }
}
