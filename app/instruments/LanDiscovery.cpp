// SPDX-License-Identifier: MIT
// The search through liblxi, whose callbacks carry no context: one search at a time collects into the
// list below.
#include "LanDiscovery.h"

#include "Vxi11Transport.h"

#include <algorithm>
#include <lxi.h>
#include <mutex>

namespace {

// liblxi's callbacks take no context pointer, so the search writes through this global. The mutex
// lets only one search run, and `found` points at that search's list only while its lock is held.
std::mutex searching;
std::vector<DiscoveredInstrument>* found = nullptr;

// Drops a resource already listed and keeps the identification it first came with, so an
// instrument heard on both searches under the same address appears once.
void add(const std::string& resource, const std::string& identification) {
    const bool known = std::any_of(found->begin(), found->end(),
                                   [&](const DiscoveredInstrument& d) { return d.resource == resource; });
    if (!known)
        found->push_back({resource, identification});
}

// Broadcast notices carry no instrument, so nothing is added for them.
extern "C" void onBroadcast(const char*, const char*) {}

extern "C" void onDevice(const char* address, const char* id) {
    add("TCPIP0::" + std::string(address) + "::inst0::INSTR", id != nullptr ? id : "");
}

// A raw SCPI service becomes a SOCKET resource on its announced port, a VXI-11 or LXI service the
// instrument's inst0 device; any other service name is dropped.
extern "C" void onService(const char* address, const char* id, const char* service, int port) {
    const std::string name = service != nullptr ? service : "";
    if (name == "scpi-raw")
        add("TCPIP0::" + std::string(address) + "::" + std::to_string(port) + "::SOCKET",
            id != nullptr ? id : "");
    else if (name == "vxi-11" || name == "lxi")
        add("TCPIP0::" + std::string(address) + "::inst0::INSTR", id != nullptr ? id : "");
}

} // namespace

std::vector<DiscoveredInstrument> discoverLanInstruments(int timeoutMs) {
    const std::lock_guard lock(searching);
    std::vector<DiscoveredInstrument> instruments;
    found = &instruments;
    initializeLxi();
    lxi_info_t info{};
    info.broadcast = onBroadcast;
    info.device = onDevice;
    info.service = onService;
    // The two searches share the time.
    lxi_discover(&info, std::max(1, timeoutMs / 2), DISCOVER_VXI11);
    // The second search takes the remainder, so an odd time-out is not cut short: 1001 ms gives
    // 500 and 501. Each search waits at least 1 ms, even for 0.
    lxi_discover(&info, std::max(1, timeoutMs - timeoutMs / 2), DISCOVER_MDNS);
    // Cleared before the lock is released, so the pointer never outlives the list it names.
    found = nullptr;
    return instruments;
}
