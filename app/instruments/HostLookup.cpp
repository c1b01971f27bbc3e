// SPDX-License-Identifier: MIT
// Host look-ups with a time bound.
#include "HostLookup.h"

#include "MessageTransport.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <thread>

namespace {

// What a look-up running on a thread of its own leaves for whoever still waits for it.
struct PendingLookup {
    // Guards every field below; the look-up thread sets them once, and the waiter reads them.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<HostAddress> addresses;
    std::string failure;
};

std::optional<HostAddress> literal(const std::string& host, int port) {
    HostAddress a;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.address);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        a.length = sizeof(sockaddr_in);
        return a;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.address);
    if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        a.length = sizeof(sockaddr_in6);
        return a;
    }
    return std::nullopt;
}

} // namespace

std::vector<HostAddress> systemLookup(const std::string& host, int port) {
    addrinfo hints{};
    // Both families, stream sockets only, so that a name gives no extra entry for each socket
    // type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        status != 0)
        throw TransportError("Cannot find host " + host + ": " + ::gai_strerror(status));
    std::vector<HostAddress> addresses;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        HostAddress address;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

std::vector<HostAddress> lookUpHost(const std::string& host, int port, int timeoutMs,
                                    const BlockingLookup& lookup) {
    if (const std::optional<HostAddress> address = literal(host, port))
        return {*address};
    // The look-up runs on a thread of its own, which outlives a wait that gives up on it.
    auto pending = std::make_shared<PendingLookup>();
    std::thread([pending, lookup, host, port] {
        std::vector<HostAddress> addresses;
        std::string failure;
        try {
            addresses = lookup(host, port);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // Results are published under the lock, so the waiter's predicate sees finished only with
        // them in place.
        const std::lock_guard<std::mutex> lock(pending->mutex);
        pending->addresses = std::move(addresses);
        pending->failure = std::move(failure);
        pending->finished = true;
        pending->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(pending->mutex);
    // The predicate covers a thread that finished before the wait began, and spurious wake-ups. A
    // time-out throws and leaves the thread to finish alone, its results unread.
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return pending->finished; }))
        throw TransportError("Cannot find host " + host + " within " + std::to_string(timeoutMs) + " ms");
    if (!pending->failure.empty())
        throw TransportError(pending->failure);
    if (pending->addresses.empty())
        throw TransportError("Cannot find host " + host + ": no address");
    return pending->addresses;
}

std::string hostAndPort(const std::string& host, int port) {
    // Any colon marks IPv6: ("::1", 5025) gives "[::1]:5025", ("bench", 5025) gives "bench:5025".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
