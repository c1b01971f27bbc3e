// SPDX-License-Identifier: MIT
// A run's stop request: set by a front end on its own thread, read by the scan on the session's.
#pragma once

#include <atomic>

using StopFlag = std::atomic<bool>;
