// SPDX-License-Identifier: MIT
// The simulated bench on TCP sockets, one poll loop for every listener and client.
#include "BenchServer.h"

#include "SimulatedBench.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kLongestCommand = 1 << 16;
// How long the listeners rest after the system had no descriptor for a new client, unless a client of
// ours leaves first and frees one.
constexpr double kAcceptRestSec = 1.0;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("Cannot open a socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("Cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(error));
    }
    return fd;
}

int portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

struct BenchServer::Client {
    int fd = -1;
    ViSession manager = 0;
    ViSession session = 0;
    std::string input;
    std::string output; // replies not yet taken
};

BenchServer::BenchServer(SimulatedBench& bench, int firstPort, double speed)
    : m_bench(bench), m_speed(speed) {
    try {
        const std::vector<int> addresses = bench.addresses();
        if (firstPort != 0 && firstPort + static_cast<int>(addresses.size()) - 1 > 65535)
            throw std::runtime_error("Ports " + std::to_string(firstPort) + " upwards leave no room for " +
                                     std::to_string(addresses.size()) + " instruments below 65536");
        int port = firstPort;
        for (const int address : addresses) {
            const int fd = listenOn(port);
            m_listeners.push_back(fd);
            m_served.push_back({address, bench.instrumentAt(address)->name(), portOf(fd)});
            if (port != 0)
                ++port;
        }
    } catch (...) {
        for (const int fd : m_listeners)
            ::close(fd);
        throw;
    }
}

BenchServer::~BenchServer() {
    for (const int fd : m_listeners)
        ::close(fd);
}

void BenchServer::handle(Client& client, const std::string& line) {
    ViUInt32 count = 0;
    m_bench.viWrite(client.session, reinterpret_cast<const ViByte*>(line.data()),
                    static_cast<ViUInt32>(line.size()), &count);
    // Only a query is answered; an instrument that gives no answer gives none here either.
    if (line.find('?') == std::string::npos)
        return;
    std::string reply;
    for (;;) {
        ViByte buffer[4096];
        const ViStatus status = m_bench.viRead(client.session, buffer, sizeof buffer, &count);
        if (status < 0)
            break;
        reply.append(reinterpret_cast<const char*>(buffer), count);
        if (status == VI_SUCCESS)
            break;
    }
    // Sent as the client takes it: a client that does not read holds up no one else.
    client.output += reply;
}

void BenchServer::serve(const std::function<bool()>& stopped) {
    std::map<int, std::pair<size_t, Client>> clients; // by socket: the listener's index, the client
    double lastWall = wallSeconds();
    // Out of descriptors, a waiting client keeps its listener readable and every accept fails at once:
    // the listeners are left out of the poll until a descriptor is freed, rather than spun on.
    double acceptFrom = 0;
    const auto drop = [&](int fd) {
        Client& c = clients.at(fd).second;
        m_bench.viClose(c.session);
        m_bench.viClose(c.manager);
        ::close(fd);
        clients.erase(fd);
        acceptFrom = 0;
    };
    while (!stopped()) {
        std::vector<pollfd> fds;
        const short listening = wallSeconds() >= acceptFrom ? POLLIN : 0;
        for (const int fd : m_listeners)
            fds.push_back({fd, listening, 0});
        // A client that reads none of its replies is not read from until it does.
        for (const auto& [fd, entry] : clients)
            fds.push_back({fd,
                           static_cast<short>((entry.second.output.size() < kLongestCommand ? POLLIN : 0) |
                                              (entry.second.output.empty() ? 0 : POLLOUT)),
                           0});
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        // The bench's clock follows the wall clock at its speed.
        const double now = wallSeconds();
        m_bench.clock().advance((now - lastWall) * m_speed);
        lastWall = now;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            if (i < m_listeners.size()) {
                const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        acceptFrom = wallSeconds() + kAcceptRestSec;
                    continue;
                }
                Client c;
                c.fd = fd;
                m_bench.viOpenDefaultRM(&c.manager);
                const std::string resource = "GPIB0::" + std::to_string(m_served[i].address) + "::INSTR";
                m_bench.viOpen(c.manager, resource.c_str(), VI_NO_LOCK, 0, &c.session);
                m_bench.viSetAttribute(c.session, VI_ATTR_TMO_VALUE, 5000);
                clients.emplace(fd, std::pair{i, std::move(c)});
                continue;
            }
            Client& c = clients.at(fds[i].fd).second;
            if ((fds[i].revents & POLLOUT) != 0) {
                const ssize_t sent = ::send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                    drop(c.fd);
                    continue;
                }
                c.output.erase(0, static_cast<size_t>(std::max<ssize_t>(sent, 0)));
            }
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0) {
                drop(c.fd);
                continue;
            }
            c.input.append(buffer, static_cast<size_t>(n));
            for (size_t end = c.input.find('\n'); end != std::string::npos; end = c.input.find('\n')) {
                std::string line = c.input.substr(0, end);
                c.input.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                handle(c, line);
            }
            if (c.input.size() > kLongestCommand)
                drop(c.fd);
        }
    }
    while (!clients.empty())
        drop(clients.begin()->first);
}
