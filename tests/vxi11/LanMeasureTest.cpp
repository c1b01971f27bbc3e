// SPDX-License-Identifier: MIT
// Whole measurements over real sockets: the bench served as raw SCPI and as a VXI-11 gateway, its clock
// moved only by the program's own waits, so that the figures are the in-process bench's to the last
// digit; and the faults of a connection, each ending in a clear message without a hang.
#include "BenchConfig.h"
#include "BenchServer.h"
#include "BenchSession.h"
#include "Bus.h"
#include "GpibSession.h"
#include "HostLookup.h"
#include "ResourceVisa.h"
#include "SocketTransport.h"
#include "Vxi11BenchServer.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// The session of BenchSession, reaching the same kind of bench through ResourceVisa and a resource string.
class LanSession {
public:
    explicit LanSession(KelvaneLibrary& kelvane)
        : session({kelvane, messages, InstrumentServices{visa, bench.sleeper(), bench.clock(), timer}},
                  events, events) {
        bench.place(BenchSession::kAddress, SimulatedModel::QX460, EyeParameters{}, 1);
    }
    bool connect(const std::string& resource) {
        const bool connected = session.connect("QX460-GPIB", 0, resource);
        events.setup = defaultSetup(false, "QX460-GPIB");
        return connected;
    }
    void run() {
        session.runClicked();
        timer.fire();
    }

    SimulatedBench bench;
    ResourceVisa visa{bench};
    RecordingMessenger messages;
    std::vector<std::string> log;
    RecordingEvents events{log};
    ManualTimer timer;
    MeasurementSession session;
};

// The raw SCPI server on its own thread, its clock held still: only the client's waits move it.
class ServedBench {
public:
    explicit ServedBench(SimulatedBench& bench)
        : server(bench, 0, 0), thread([this] { server.serve([this] { return stop.load(); }); }) {}
    ~ServedBench() {
        stop = true;
        thread.join();
    }
    std::string resource() const { return server.instruments().front().resource(); }

    BenchServer server;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class LanMeasureTest : public testing::Test {
protected:
    KelvaneLibrary kelvane;

    double inProcessTotalJitter() {
        BenchSession b(kelvane, SimulatedModel::QX460, "QX460-GPIB");
        b.run();
        return b.session.state().fit.totalJitterPS;
    }
};

TEST_F(LanMeasureTest, ARawSocketAndAVxi11GatewayGiveTheInProcessFigures) {
    const double expected = inProcessTotalJitter();
    ASSERT_GT(expected, 0);
    {
        LanSession lan(kelvane);
        ServedBench served(lan.bench);
        ASSERT_TRUE(lan.connect(served.resource())) << lan.messages.texts()[0];
        lan.run();
        EXPECT_TRUE(lan.messages.messages().empty()) << lan.messages.texts()[0];
        EXPECT_EQ(lan.session.state().fit.totalJitterPS, expected);
    }
    LanSession lan(kelvane);
    Vxi11BenchServer gateway(lan.bench);
    gateway.start();
    ASSERT_TRUE(lan.connect("TCPIP0::127.0.0.1::gpib0," + std::to_string(BenchSession::kAddress) + "::INSTR"))
        << lan.messages.texts()[0];
    lan.run();
    EXPECT_EQ(lan.session.state().fit.totalJitterPS, expected);
}

// A server that drops the connection mid-run ends the run with the host, the port and the reason, and
// keeps the points measured before.
TEST_F(LanMeasureTest, AConnectionDroppedMidRunEndsTheRunSayingWhere) {
    LanSession lan(kelvane);
    auto served = std::make_unique<ServedBench>(lan.bench);
    const std::string port = std::to_string(served->server.instruments().front().port);
    ASSERT_TRUE(lan.connect(served->resource()));
    lan.events.onTurn = [&](int turn) {
        if (turn == 4)
            served.reset();
    };
    lan.run();
    EXPECT_FALSE(lan.session.runActive());
    ASSERT_FALSE(lan.messages.messages().empty());
    EXPECT_NE(lan.messages.texts()[0].find("127.0.0.1:" + port), std::string::npos)
        << lan.messages.texts()[0];
    EXPECT_GE(lan.session.record().leftPointCount, 3);
    // Connect again after the failure: a fresh connection.
    ServedBench again(lan.bench);
    EXPECT_TRUE(lan.connect(again.resource()));
}

// On the simulated bench's bus, whatever its pace, an open LAN instrument waits in real time and its
// runs are timed by the wall clock; the bench's clock stays where it was.
TEST(LanBus, ALanInstrumentOnTheSimulatedBusWaitsInRealTime) {
    struct CountingWall : Sleeper {
        int waitedMs = 0;
        void sleepMs(int ms) override { waitedMs += ms; }
    } wall;
    Bus bus("sim", "", std::nullopt, &wall); // unpaced: the bench itself never waits
    SimulatedBench served;
    placeDefaultBench(served);
    ServedBench server(served);
    bus.sleeper().sleepMs(300);
    EXPECT_EQ(wall.waitedMs, 0);
    RecordingMessenger messenger;
    GpibSession session(bus.visa(), messenger);
    ASSERT_TRUE(session.open(server.resource()));
    const double benchBefore = bus.bench()->clock().seconds();
    bus.sleeper().sleepMs(500);
    EXPECT_EQ(wall.waitedMs, 500);
    EXPECT_EQ(bus.bench()->clock().seconds(), benchBefore);
    session.close();
    bus.sleeper().sleepMs(200);
    EXPECT_EQ(wall.waitedMs, 500);
}

// A client that sends and never reads its replies holds up no other client; ports beyond 65535 are refused.
TEST(BenchServerTest, AClientThatNeverReadsHoldsUpNoOne) {
    SimulatedBench bench;
    placeDefaultBench(bench);
    EXPECT_THROW(BenchServer(bench, 65534, 0), std::runtime_error);
    ServedBench served(bench);
    const int hog = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(served.server.instruments().front().port));
    ::connect(hog, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::string queries;
    for (int i = 0; i < 1000; ++i)
        queries += "*IDN?\n";
    for (int i = 0; i < 400; ++i) {
        ::send(hog, queries.data(), queries.size(), MSG_NOSIGNAL);
        ::usleep(200);
    }
    SocketTransport other("127.0.0.1", served.server.instruments()[1].port, 1000);
    other.send("*IDN?", 1000);
    EXPECT_EQ(other.receive(1000), SimulatedInstrument::defaultIdentity(SimulatedModel::QX318));
    ::close(hog);
}

// Out of descriptors, the server leaves a new client waiting, spends no processor time on it, and takes it
// once a client leaves. The server runs in a child process whose descriptor limit leaves room for one
// client only.
TEST(BenchServerTest, OutOfDescriptorsTheServerWaitsForOneWithoutSpinning) {
    SimulatedBench bench;
    placeDefaultBench(bench);
    BenchServer server(bench, 0, 0);
    const int port = server.instruments().front().port;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        const rlimit limit{static_cast<rlim_t>(lowestFree) + 1, static_cast<rlim_t>(lowestFree) + 1};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        server.serve([] { return false; });
    }
    const std::string identity = SimulatedInstrument::defaultIdentity(SimulatedModel::QX460);
    auto first = std::make_unique<SocketTransport>("127.0.0.1", port, 1000);
    first->send("*IDN?", 1000);
    EXPECT_EQ(first->receive(2000), identity);
    SocketTransport second("127.0.0.1", port, 1000); // taken by the system's backlog, not by the server
    second.send("*IDN?", 1000);
    EXPECT_THROW(second.receive(1000), TransportTimeout);
    first.reset();
    EXPECT_EQ(second.receive(5000), identity);
    ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // Generous: a server that spins on accept burns most of a core for the second the client waits.
    const double cpuSec = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpuSec, 0.25);
}

// One scripted peer per case: what it does on the accepted connection, and what the transport then says.
TEST(SocketTransportTest, RepliesAreAssembledAndEveryFaultIsNamed) {
    struct Case {
        const char* name;
        std::function<void(int fd)> peer;
        const char* reply; // or the start of the error
        bool timesOut;
    };
    const auto sendText = [](int fd, const char* text) { ::send(fd, text, std::strlen(text), MSG_NOSIGNAL); };
    const Case cases[] = {
        {"in pieces", [&](int fd) { sendText(fd, "4"), ::usleep(20000), sendText(fd, "2\r\n"); }, "42",
         false},
        {"half a line, then silence", [&](int fd) { sendText(fd, "4"); },
         "No whole reply from 127.0.0.1:", true},
        {"closed", [](int) {}, "Connection ", false}, // closed, or reset: the command was never read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        std::atomic<bool> done{false};
        std::thread peer([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            c.peer(fd);
            while (c.timesOut && !done)
                ::usleep(1000);
            ::close(fd);
        });
        SocketTransport transport("127.0.0.1", ntohs(address.sin_port), 1000);
        transport.send("*IDN?", 1000);
        try {
            EXPECT_EQ(transport.receive(100), c.reply);
        } catch (const TransportTimeout& e) {
            EXPECT_TRUE(c.timesOut);
            EXPECT_TRUE(std::string(e.what()).starts_with(c.reply)) << e.what();
        } catch (const TransportError& e) {
            EXPECT_FALSE(c.timesOut);
            EXPECT_TRUE(std::string(e.what()).starts_with(c.reply)) << e.what();
            EXPECT_NE(std::string(e.what()).find("127.0.0.1:"), std::string::npos) << e.what();
        }
        done = true;
        peer.join();
        ::close(listener);
    }
    // Nobody listening; no such host, and a look-up that does not end, through a look-up that stands in
    // for the system's: no test asks a name server. Literals, IPv6 ones too, are never looked up.
    std::promise<void> release;
    const BlockingLookup unknown = [](const std::string& host, int) -> std::vector<HostAddress> {
        throw TransportError("Cannot find host " + host + ": Name or service not known");
    };
    const BlockingLookup hangs = [answer = release.get_future().share()](const std::string&, int) {
        answer.wait();
        return std::vector<HostAddress>{};
    };
    const BlockingLookup never = [](const std::string& host, int) -> std::vector<HostAddress> {
        ADD_FAILURE() << "looked up " << host;
        return {};
    };
    for (const auto& [host, lookup, start] :
         {std::tuple{"127.0.0.1", never, "Cannot connect to 127.0.0.1:1: Connection refused"},
          std::tuple{"::1", never, "Cannot connect to [::1]:1: "},
          std::tuple{"no-such-host.invalid", unknown,
                     "Cannot find host no-such-host.invalid: Name or service"},
          std::tuple{"no-such-host.invalid", hangs, "Cannot find host no-such-host.invalid within 200 ms"}}) {
        try {
            SocketTransport(host, 1, 200, lookup);
            ADD_FAILURE() << host;
        } catch (const TransportError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(start)) << e.what();
        }
    }
    release.set_value();
}

} // namespace
