// SPDX-License-Identifier: MIT
// The instrument connection in use: its key, its driver, the heartbeat and address.
#pragma once

#include "IBERT.h"

#include <cstdint>
#include <memory>
#include <string>

// The key of no connection; the instruments' keys are in InstrumentModels.h.
inline constexpr const char* kConnectionNone = "None";

struct ConnectionState {
    std::string bertConnectionType = kConnectionNone;
    // The driver last connected, whichever model it drives; the run uses it only while
    // bertConnectionType names a model. Emptying it destroys the driver, which closes its session.
    std::unique_ptr<IBERT> driver;
    double heartbeatSec = 0; // the instrument's delta-BER refresh period, s
    int16_t gpibAddress = 0;
    // Where the instrument is when it is not at gpibAddress on the GPIB: a LAN or USB resource string.
    std::string resource;
    // What the instrument connected said it is (its "*IDN?" reply); empty without one.
    std::string identification;
};
