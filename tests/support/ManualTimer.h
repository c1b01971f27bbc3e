// SPDX-License-Identifier: MIT
// A one-shot timer that fires only when a test says so: a run's arming second takes no time.
#pragma once

#include "RunControl.h"

#include <functional>

class ManualTimer : public OneShotTimer {
public:
    int armedMs = 0;
    bool armed = false;
    void start(int ms, std::function<void()> tick) override {
        armedMs = ms;
        armed = true;
        m_tick = std::move(tick);
    }
    void stop() override { armed = false; }
    void fire() {
        if (m_tick)
            m_tick();
    }

private:
    std::function<void()> m_tick;
};
