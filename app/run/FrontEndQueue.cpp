// SPDX-License-Identifier: MIT
// Deliveries to a front end's thread.
#include "FrontEndQueue.h"

void FrontEndQueue::post(std::function<void()> delivery) {
    {
        const std::lock_guard lock(m_mutex);
        m_deliveries.push_back(std::move(delivery));
    }
    m_posted.notify_all();
    if (m_wake)
        m_wake();
}

int FrontEndQueue::drain() {
    int ran = 0;
    for (;;) {
        std::function<void()> next;
        {
            const std::lock_guard lock(m_mutex);
            if (m_deliveries.empty())
                return ran;
            // Each delivery is taken out under the lock and run after the lock is released, so a
            // delivery can post or drain again without deadlocking; an empty one is still counted.
            next = std::move(m_deliveries.front());
            m_deliveries.pop_front();
        }
        if (next)
            next();
        ++ran;
    }
}

void FrontEndQueue::waitForPost() {
    std::unique_lock lock(m_mutex);
    // The predicate returns at once when deliveries are already waiting, and it keeps the wait
    // going through spurious wakeups.
    m_posted.wait(lock, [this] { return !m_deliveries.empty(); });
}
