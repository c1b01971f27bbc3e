// SPDX-License-Identifier: MIT
// Turns on a shared bus: the instruments behind one GPIB board or one LAN gateway are spoken to one
// exchange at a time, whichever session and thread speaks to them, as the bus itself allows.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

class BusTurns {
public:
    // The lock an exchange with the instrument at `resourceName` holds while it goes; none for a resource
    // that shares no bus (a USB device) or cannot be read. It lives as long as this object.
    std::mutex* turnFor(const std::string& resourceName);

    // The bus an instrument shares with others: "GPIB0" for a GPIB board, "vxi11 HOST" for a LAN-GPIB
    // gateway or a LAN instrument (VXI-11 finds its port through the host), "socket HOST:PORT" for raw
    // SCPI; empty for a USB device or a resource that cannot be read.
    static std::string busOf(const std::string& resourceName);

private:
    std::mutex m_lock; // over m_turns
    std::map<std::string, std::unique_ptr<std::mutex>> m_turns;
};
