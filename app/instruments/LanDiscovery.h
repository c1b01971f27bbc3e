// SPDX-License-Identifier: MIT
// LAN instruments that answer a search: the VXI-11 broadcast and, where the system has it, mDNS.
#pragma once

#include <string>
#include <vector>

struct DiscoveredInstrument {
    std::string resource;       // "TCPIP0::192.168.1.20::inst0::INSTR"
    std::string identification; // its *IDN? reply, or the name it announces
};

// Searches for `timeoutMs` in all, half of it each way; each instrument once, in the order they answered.
std::vector<DiscoveredInstrument> discoverLanInstruments(int timeoutMs);
