// SPDX-License-Identifier: MIT
// Simulated time: it moves only when the program sleeps or waits on the bus.
#pragma once

#include "Sleeper.h"
#include "Stopwatch.h"

#include <atomic>
#include <vector>

// The bench's clock; as a stopwatch it gives the instrument time a run took.
class VirtualClock : public Stopwatch {
public:
    // Read from any thread: a window counts down in it while its session's thread moves it on.
    double seconds() const override { return m_seconds.load(); }
    void advance(double seconds) { m_seconds.fetch_add(seconds); }

private:
    std::atomic<double> m_seconds{0};
};

// A sleeper that returns at once and moves the virtual clock on instead; it keeps every sleep for tests.
class VirtualSleeper : public Sleeper {
public:
    explicit VirtualSleeper(VirtualClock& clock) : m_clock(clock) {}
    void sleepMs(int milliseconds) override {
        m_sleeps.push_back(milliseconds);
        m_clock.advance(milliseconds / 1000.0);
    }
    const std::vector<int>& sleeps() const { return m_sleeps; }
    void clear() { m_sleeps.clear(); }

private:
    VirtualClock& m_clock;
    std::vector<int> m_sleeps;
};

// Virtual time at a pace a person can watch: each sleep moves the virtual clock and then waits, through
// `wall`, the same sleep shortened by `speed` (virtual seconds per wall second). The wait goes through
// the same sleeper a real instrument's driver would use, so a program behaves the same on both.
class PacedSleeper : public Sleeper {
public:
    PacedSleeper(Sleeper& virtualSleeper, Sleeper& wall, double speed)
        : m_virtual(virtualSleeper), m_wall(wall), m_speed(speed) {}
    void sleepMs(int milliseconds) override {
        m_virtual.sleepMs(milliseconds);
        const double wallMs = milliseconds / m_speed + 0.5;
        if (wallMs >= 1)
            m_wall.sleepMs(wallMs < 2e9 ? static_cast<int>(wallMs) : 2000000000);
    }

private:
    Sleeper& m_virtual;
    Sleeper& m_wall;
    double m_speed;
};
