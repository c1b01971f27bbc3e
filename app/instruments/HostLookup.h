// SPDX-License-Identifier: MIT
// The addresses of an instrument's host: an IPv4 or IPv6 literal as it stands, a name through a resolver
// (the system's, or a test's) within a time bound, since the system's own look-up may wait for minutes.
#pragma once

#include <functional>
#include <string>
#include <sys/socket.h>
#include <vector>

struct HostAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Finds the addresses of `host` at `port`, as long as that takes; throws TransportError with the reason.
using BlockingLookup = std::function<std::vector<HostAddress>(const std::string& host, int port)>;

// The system's resolver (getaddrinfo).
std::vector<HostAddress> systemLookup(const std::string& host, int port);

// The addresses of `host` at `port`: a literal at once, a name through `lookup` within `timeoutMs`.
// Throws TransportError "Cannot find host HOST: REASON", or "... within N ms" when the look-up takes
// longer (it is left to finish on its own).
std::vector<HostAddress> lookUpHost(const std::string& host, int port, int timeoutMs,
                                    const BlockingLookup& lookup = systemLookup);

// "host:port", "[::1]:5025" for an IPv6 literal.
std::string hostAndPort(const std::string& host, int port);
