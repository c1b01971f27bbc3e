// SPDX-License-Identifier: MIT
// Turns on a shared bus.
#include "BusTurns.h"

#include "InstrumentResource.h"

#include <stdexcept>

// A name that parseInstrumentResource rejects gives an empty bus, the same as a USB device, so it
// gets no lock instead of an exception.
std::string BusTurns::busOf(const std::string& resourceName) {
    InstrumentResource resource;
    try {
        resource = parseInstrumentResource(resourceName);
    } catch (const std::invalid_argument&) {
        return {};
    }
    switch (resource.kind) {
    case InstrumentResource::Kind::Gpib:
        return "GPIB0"; // the one board reached
    // Different hosts, or different ports of one socket host, give different names and so
    // different locks.
    case InstrumentResource::Kind::Vxi11:
        return "vxi11 " + resource.host;
    case InstrumentResource::Kind::Socket:
        return "socket " + resource.host + ":" + std::to_string(resource.port);
    case InstrumentResource::Kind::Usbtmc:
        break;
    }
    return {};
}

std::mutex* BusTurns::turnFor(const std::string& resourceName) {
    const std::string bus = busOf(resourceName);
    if (bus.empty())
        return nullptr;
    // m_lock guards only the map. Each bus's mutex is made once and held by pointer, so every
    // later call for that bus returns the same address.
    const std::lock_guard<std::mutex> hold(m_lock);
    std::unique_ptr<std::mutex>& turn = m_turns[bus];
    if (!turn)
        turn = std::make_unique<std::mutex>();
    return turn.get();
}
