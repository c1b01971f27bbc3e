// SPDX-License-Identifier: MIT
// Where an instrument is, as a VISA resource string:
//   GPIB0::17::INSTR                  GPIB, through the vendor's VISA library
//   TCPIP0::HOST::gpib0,17::INSTR     VXI-11 through a LAN-GPIB gateway
//   TCPIP0::HOST::inst0::INSTR        VXI-11 to a LAN instrument
//   TCPIP0::HOST::PORT::SOCKET        raw SCPI over TCP, replies ending in a line feed
// HOST is a name, an IPv4 address or an IPv6 address in brackets: TCPIP0::[::1]::5025::SOCKET.
//   USB0::VID::PID::SERIAL::INSTR     USBTMC, through the kernel's /dev/usbtmcN
//   /dev/usbtmcN                      the same device by its path
#pragma once

#include <cstdint>
#include <string>

struct InstrumentResource {
    enum class Kind { Gpib, Vxi11, Socket, Usbtmc };
    Kind kind = Kind::Gpib;
    int gpibAddress = 0;    // GPIB, and a gateway's gpib0,N
    std::string host;       // TCPIP; an IPv6 address without its brackets
    std::string linkName;   // VXI-11: "gpib0,17", "inst0"
    int port = 0;           // SOCKET
    uint16_t vendorId = 0;  // USB
    uint16_t productId = 0; // USB
    std::string serial;     // USB; empty when any serial will do
    std::string devicePath; // USB given by its path
};

// Reads a resource string; throws std::invalid_argument naming what is wrong with it.
InstrumentResource parseInstrumentResource(const std::string& text);
// The resource string of a GPIB address on board 0: "GPIB0::17::INSTR".
std::string gpibResourceName(int address);
