// SPDX-License-Identifier: MIT
// liblxi, a VXI-11 client, against the simulated bench served as a LAN-GPIB gateway.
#include "BenchConfig.h"
#include "Vxi11BenchServer.h"

#include <gtest/gtest.h>
#include <lxi.h>

// liblxi connects from a new thread each time and leaks that thread's status, and what libtirpc keeps
// for each thread that calls it; neither is this project's to free. The leak checker unwinds the full
// stack (libtirpc has no frame pointers to unwind fast through) so that it sees liblxi in it.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:liblxi.so\n";
}

namespace {

constexpr int kTimeoutMs = 2000;

class Vxi11Test : public testing::Test {
protected:
    SimulatedBench bench;
    Vxi11BenchServer server{bench};

    Vxi11Test() {
        placeDefaultBench(bench);
        lxi_init();
        server.start();
    }

    static int connect(const char* link) { return lxi_connect("127.0.0.1", 0, link, kTimeoutMs, VXI11); }

    // The reply on a link, or "(none)" when the read fails.
    static std::string receive(int device) {
        char reply[256];
        const int length = lxi_receive(device, reply, sizeof reply, kTimeoutMs);
        return length < 0 ? "(none)" : std::string(reply, length);
    }

    static std::string ask(const char* link, const std::string& query) {
        const int device = connect(link);
        if (device < 0)
            return "(no link)";
        lxi_send(device, query.data(), static_cast<int>(query.size()), kTimeoutMs);
        std::string reply = receive(device);
        lxi_disconnect(device);
        return reply;
    }
};

std::string identity(SimulatedModel model) {
    return SimulatedInstrument::defaultIdentity(model) + "\n";
}

TEST_F(Vxi11Test, LinkNamesReachTheInstrumentAtTheirGpibAddress) {
    EXPECT_EQ(ask("gpib0,17", "*IDN?\n"), identity(SimulatedModel::QX460));
    EXPECT_EQ(ask("gpib0,18", "*IDN?\n"), identity(SimulatedModel::QX318));
    EXPECT_EQ(ask("inst0", "*IDN?\n"), identity(SimulatedModel::QX460));
}

// liblxi takes no notice of create_link's error and connects anyway; what tells is that nothing goes
// through the link afterwards.
TEST_F(Vxi11Test, WrongLinkNamesReachNothingAndTheServerServesOn) {
    for (const char* link : {"gpib0,5", "gpib0,117", "gpib1,17", "inst1", "gpib0,"}) {
        const int device = connect(link);
        ASSERT_GE(device, 0) << link;
        EXPECT_EQ(lxi_send(device, "*IDN?\n", 6, kTimeoutMs), 0) << link;
        EXPECT_EQ(receive(device), "(none)") << link;
        lxi_disconnect(device);
    }
    EXPECT_EQ(ask("gpib0,19", "*IDN?\n"), identity(SimulatedModel::QX316));
}

TEST_F(Vxi11Test, EachLinkHasItsOwnSessionAndClosesIt) {
    const int asking = connect("gpib0,17"), other = connect("gpib0,17");
    lxi_send(asking, "*IDN?\n", 6, kTimeoutMs);
    EXPECT_EQ(receive(other), "(none)"); // nothing asked there: an I/O timeout, in the bench's time
    EXPECT_EQ(receive(asking), identity(SimulatedModel::QX460));
    lxi_disconnect(asking);
    lxi_disconnect(other);
    server.stop();
    EXPECT_EQ(bench.openSessions(), 0);
}

} // namespace
