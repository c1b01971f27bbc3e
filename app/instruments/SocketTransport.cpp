// SPDX-License-Identifier: MIT
// Raw SCPI over a TCP socket, with every wait bounded by poll().
#include "SocketTransport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Uses the steady clock so deadlines do not move when the wall clock is changed.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

SocketTransport::SocketTransport(const std::string& host, int port, int timeoutMs,
                                 const BlockingLookup& lookup)
    : m_where(hostAndPort(host, port)) {
    // The deadline is fixed before the look-up, so connecting gets only the time the look-up left.
    const long long deadline = nowMs() + timeoutMs;
    const std::vector<HostAddress> found = lookUpHost(host, port, timeoutMs, lookup);
    // Reported as ETIMEDOUT if the look-up returned no addresses to try.
    int error = ETIMEDOUT;
    for (const HostAddress& a : found) {
        if (m_fd >= 0)
            break;
        // Non-blocking, so the connect can be bounded by poll() instead of the system's own
        // connect time-out.
        const int fd = ::socket(a.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // Set before waitFor, which polls m_fd.
        m_fd = fd;
        error = 0;
        // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is learned
        // below.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0 &&
            errno != EINPROGRESS) {
            error = errno;
        } else if (!waitFor(POLLOUT, deadline)) {
            error = ETIMEDOUT;
        } else {
            // Once the socket is writable, SO_ERROR gives the result of the asynchronous connect:
            // 0 on success.
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
        // A failed attempt is closed and the next address tried. Its error is kept for the final
        // message if none connects.
        if (error != 0) {
            ::close(fd);
            m_fd = -1;
        }
    }
    if (m_fd < 0)
        fail("Cannot connect to", error);
    // TCP_NODELAY sends short commands at once instead of holding them to join later data.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

SocketTransport::~SocketTransport() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void SocketTransport::fail(const std::string& what, int error) const {
    throw TransportError(what + " " + m_where + ": " + std::strerror(error));
}

bool SocketTransport::waitFor(short events, long long deadlineMs) const {
    for (;;) {
        pollfd p{m_fd, events, 0};
        // The remaining time is recomputed on each pass, so retrying after EINTR does not extend
        // the deadline. A past deadline gives 0, and poll() returns at once.
        const long long left = std::max(0LL, deadlineMs - nowMs());
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        // EINTR only means a signal interrupted the wait, so it loops; any other error throws.
        if (errno != EINTR)
            fail("Cannot wait for", errno);
    }
}

void SocketTransport::send(const std::string& message, int timeoutMs) {
    const std::string line = message + "\n";
    const long long deadline = nowMs() + timeoutMs;
    for (size_t sent = 0; sent < line.size();) {
        if (!waitFor(POLLOUT, deadline))
            throw TransportTimeout("No room to send to " + m_where + " within " + std::to_string(timeoutMs) +
                                   " ms");
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            fail("Connection lost to", errno);
        // Partial writes advance the offset and loop until the whole line is out or the deadline
        // passes.
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
}

std::string SocketTransport::receive(int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        // Buffered bytes are checked first, since one recv may have brought more than one reply.
        if (std::optional<std::string> reply = takeReply(m_pending))
            return *reply;
        if (!waitFor(POLLIN, deadline))
            throw TransportTimeout("No " + std::string(m_pending.empty() ? "reply" : "whole reply") +
                                   " from " + m_where + " within " + std::to_string(timeoutMs) + " ms");
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // A zero-byte recv means the peer closed the connection.
        if (n == 0)
            throw TransportError("Connection closed by " + m_where);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            fail("Connection lost to", errno);
        if (n > 0)
            m_pending.append(buffer, static_cast<size_t>(n));
        // A reply no instrument would give is not waited for without end.
        if (m_pending.size() > 1 << 20)
            throw TransportError("Reply from " + m_where + " exceeds 1 MiB without a line feed");
    }
}
