// SPDX-License-Identifier: MIT
// Real blocking waits.
#include "Sleeper.h"

#include <chrono>
#include <thread>

void ThreadSleeper::sleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
