// SPDX-License-Identifier: MIT
// A monotonic clock for measuring durations: unlike the time of day, it never jumps (midnight, a clock
// adjustment), so a run's elapsed time is always the time it took.
#pragma once

#include <chrono>

class Stopwatch {
public:
    virtual ~Stopwatch() = default;
    // Seconds since an arbitrary origin; only differences mean anything.
    virtual double seconds() const = 0;
};

class SteadyStopwatch : public Stopwatch {
public:
    double seconds() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};
