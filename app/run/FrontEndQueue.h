// SPDX-License-Identifier: MIT
// Deliveries to a front end's own thread: a session's thread posts them, the front end runs them in the
// order posted. The window is woken through its event loop's queued calls; the command line drains it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class FrontEndQueue {
public:
    // `wake`, when given, is called on the posting thread after every post: it has the front end's
    // thread call drain() soon.
    explicit FrontEndQueue(std::function<void()> wake = {}) : m_wake(std::move(wake)) {}

    // From any thread.
    void post(std::function<void()> delivery);
    // Runs what was posted, one at a time and in order, on the calling thread; a delivery may drain
    // again (a modal box's own event loop). Returns how many ran.
    int drain();
    // Waits until something is posted that was not drained yet.
    void waitForPost();

private:
    std::function<void()> m_wake;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_deliveries;
};
