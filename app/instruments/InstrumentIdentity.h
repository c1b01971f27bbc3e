// SPDX-License-Identifier: MIT
// Who answered a driver: what a run records of the instrument that measured it.
#pragma once

#include <string>

struct InstrumentIdentity {
    std::string identification; // the instrument's reply to its identification query ("*IDN?")
    std::string resource;       // the VISA resource it was reached at: "GPIB0::17::INSTR"
};
