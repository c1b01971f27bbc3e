// SPDX-License-Identifier: MIT
// Simulated time: it moves only when the program sleeps or waits on the bus.
#pragma once

#include "Sleeper.h"

#include <vector>

class VirtualClock {
public:
    double seconds() const { return m_seconds; }
    void advance(double seconds) { m_seconds += seconds; }

private:
    double m_seconds = 0;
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
