// SPDX-License-Identifier: MIT
// Raw SCPI over TCP (an instrument's port 5025, or a served bench): each message and each reply ends in
// a line feed.
#pragma once

#include "HostLookup.h"
#include "MessageTransport.h"

#include <string>

class SocketTransport : public MessageTransport {
public:
    // Connects to `host` (a name, or an IPv4 or IPv6 literal) at `port` within `timeoutMs`, the name's
    // look-up through `lookup` included; throws TransportError naming both and the reason.
    SocketTransport(const std::string& host, int port, int timeoutMs,
                    const BlockingLookup& lookup = systemLookup);
    ~SocketTransport() override;
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    void send(const std::string& message, int timeoutMs) override;
    std::string receive(int timeoutMs) override;

private:
    [[noreturn]] void fail(const std::string& what, int error) const;
    // Waits until the socket can be read (`events` POLLIN) or written (POLLOUT), at most until `deadline`
    // (steady clock, ms); false on time-out.
    bool waitFor(short events, long long deadlineMs) const;

    std::string m_where; // "host:port"
    int m_fd = -1;
    std::string m_pending; // bytes after the last whole reply
};
