// SPDX-License-Identifier: MIT
// How long a store operation may wait on its database, and what ends the wait early.
#pragma once

#include <chrono>
#include <functional>

struct StoreLimits {
    StoreLimits() = default;
    explicit StoreLimits(std::chrono::milliseconds bound, std::function<bool()> stop = {},
                         std::chrono::milliseconds grace = std::chrono::milliseconds(1000))
        : timeout(bound), stopRequested(std::move(stop)), graceAfterStop(grace) {}

    // The longest one operation (connecting, an add with all its statements, a query) waits on a server
    // before it gives the connection up; an SQLite file's writers wait as long for each other's locks.
    std::chrono::milliseconds timeout{10000};
    // Asked while an operation waits; once it says yes, the operation is given at most `graceAfterStop`
    // more, so that a stopped program ends soon whatever the server does.
    std::function<bool()> stopRequested;
    std::chrono::milliseconds graceAfterStop{1000};
};
