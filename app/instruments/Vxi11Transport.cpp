// SPDX-License-Identifier: MIT
// VXI-11 through liblxi, which speaks ONC RPC to the instrument's core channel.
#include "Vxi11Transport.h"

#include "HostLookup.h"

#include <arpa/inet.h>
#include <lxi.h>
#include <mutex>
#include <netinet/in.h>
#include <vector>

void initializeLxi() {
    static std::once_flag once;
    std::call_once(once, [] { lxi_init(); });
}

Vxi11Transport::Vxi11Transport(const std::string& host, const std::string& linkName, int timeoutMs)
    : m_where(host + ", " + linkName) {
    initializeLxi();
    // liblxi looks a name up through the system with no bound: it is given the address, found within the
    // time-out. Port 111 stands in for the portmapper's; only the address is used.
    char address[INET6_ADDRSTRLEN] = {};
    for (const HostAddress& a : lookUpHost(host, 111, timeoutMs)) {
        const bool v4 = a.address.ss_family == AF_INET;
        const void* raw =
            v4 ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&a.address)->sin_addr)
               : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&a.address)->sin6_addr);
        ::inet_ntop(a.address.ss_family, raw, address, sizeof address);
        if (v4)
            break;
    }
    m_device = lxi_connect(address, 0, linkName.c_str(), timeoutMs, VXI11);
    if (m_device == LXI_ERROR)
        throw TransportError("Cannot open the VXI-11 link " + linkName + " at " + host +
                             ": no core channel answered there, or it refused the link");
}

Vxi11Transport::~Vxi11Transport() {
    if (m_device != LXI_ERROR)
        lxi_disconnect(m_device);
}

void Vxi11Transport::send(const std::string& message, int timeoutMs) {
    const std::string line = message + "\n";
    if (lxi_send(m_device, line.c_str(), static_cast<int>(line.size()), timeoutMs) !=
        static_cast<int>(line.size()))
        throw TransportError("Cannot send to " + m_where + " over VXI-11");
}

std::string Vxi11Transport::receive(int timeoutMs) {
    std::vector<char> buffer(65536);
    const int count = lxi_receive(m_device, buffer.data(), static_cast<int>(buffer.size()), timeoutMs);
    if (count == LXI_ERROR)
        throw TransportTimeout("No reply from " + m_where + " over VXI-11 within " +
                               std::to_string(timeoutMs) + " ms");
    std::string reply(buffer.data(), static_cast<size_t>(count));
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.pop_back();
    return reply;
}
