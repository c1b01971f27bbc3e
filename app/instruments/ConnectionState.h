// SPDX-License-Identifier: MIT
// The instrument connection in use: its key, the four driver references, the heartbeat and address.
#pragma once

#include "IBERT.h"

#include <cstdint>
#include <memory>
#include <string>

// Connection keys.
inline constexpr const char* kConnectionNone = "None";
inline constexpr const char* kConnectionQX318 = "QX318-GPIB";
inline constexpr const char* kConnectionQX460GPIB = "QX460-GPIB";
inline constexpr const char* kConnectionQX316 = "QX316-GPIB";
inline constexpr const char* kConnectionQX460DCOM = "QX460-DCOM";

struct ConnectionState {
    std::string bertConnectionType = kConnectionNone;
    // Each reference owns its driver; emptying it destroys the driver, which closes its session.
    std::unique_ptr<IBERT> bertQX318;
    std::unique_ptr<IBERT> bertQX316;
    std::unique_ptr<IBERT> bertQX460GPIB;
    std::unique_ptr<IBERT> bertQX460DCOM;
    double heartbeatSec = 0; // the instrument's delta-BER refresh period, s
    int16_t gpibAddress = 0;
};
