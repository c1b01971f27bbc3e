// SPDX-License-Identifier: MIT
// Blocking waits of the calling thread, injected so that tests and the simulated bench can use
// virtual time.
#pragma once

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepMs(int milliseconds) = 0;
};

class ThreadSleeper : public Sleeper {
public:
    void sleepMs(int milliseconds) override;
};
