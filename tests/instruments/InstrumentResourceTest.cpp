// SPDX-License-Identifier: MIT
// Resource strings as VISA writes them, the reason a wrong one is refused, and the bus each one shares.
#include "InstrumentResource.h"

#include "BusTurns.h"
#include "ResourceVisa.h"
#include "ScriptedVisa.h"
#include "SimulatedBench.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace {

using Kind = InstrumentResource::Kind;

TEST(InstrumentResourceTest, ReadsEveryKindVisaWrites) {
    const auto gpib = parseInstrumentResource("GPIB0::17::INSTR");
    EXPECT_EQ(gpib.kind, Kind::Gpib);
    EXPECT_EQ(gpib.gpibAddress, 17);
    const auto gateway = parseInstrumentResource("TCPIP0::lab-gw.example::gpib0,18::INSTR");
    EXPECT_EQ(gateway.kind, Kind::Vxi11);
    EXPECT_EQ(gateway.host, "lab-gw.example");
    EXPECT_EQ(gateway.linkName, "gpib0,18");
    EXPECT_EQ(gateway.gpibAddress, 18);
    EXPECT_EQ(parseInstrumentResource("TCPIP::10.0.0.5::INSTR").linkName, "inst0");
    const auto socket = parseInstrumentResource("tcpip0::127.0.0.1::5025::socket");
    EXPECT_EQ(socket.kind, Kind::Socket);
    EXPECT_EQ(socket.port, 5025);
    const auto usb = parseInstrumentResource("USB0::0x0957::0x1755::MY123::INSTR");
    EXPECT_EQ(usb.kind, Kind::Usbtmc);
    EXPECT_EQ(usb.vendorId, 0x0957);
    EXPECT_EQ(usb.productId, 0x1755);
    EXPECT_EQ(usb.serial, "MY123");
    EXPECT_EQ(parseInstrumentResource("USB0::2391::6005::INSTR").serial, "");
    EXPECT_EQ(parseInstrumentResource("/dev/usbtmc0").devicePath, "/dev/usbtmc0");
    // IPv6 literals in brackets, in both LAN forms.
    EXPECT_EQ(parseInstrumentResource("TCPIP0::[::1]::5025::SOCKET").host, "::1");
    EXPECT_EQ(parseInstrumentResource("TCPIP0::[fe80::1:2]::gpib0,7::INSTR").gpibAddress, 7);
}

TEST(InstrumentResourceTest, NamesWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"GPIB0::31::INSTR", "GPIB address 31 is outside 1 to 30"},
        {"GPIB0::0::INSTR", "GPIB address 0 is outside 1 to 30"},
        {"GPIB1::18::INSTR", "only GPIB board 0 is reached (GPIB0)"},
        {"GPIB0::17", "a GPIB resource is GPIB0::ADDRESS::INSTR"},
        {"TCPIP0::host::70000::SOCKET", "port 70000 is outside 1 to 65535"},
        {"TCPIP0::host::50x::SOCKET", "port '50x' is not a whole number"},
        {"TCPIP0::::5025::SOCKET", "no host"},
        {"TCPIP0::ho st::5025::SOCKET", "host 'ho st' holds a character"},
        {"TCPIP0::gw::gpib0::INSTR", "a gateway's device is gpib0,ADDRESS"},
        {"TCPIP0::gw::gpib0,17::SOCK", "a LAN resource is"},
        {"TCPIP0::[::g]::5025::SOCKET", "'[::g]' is not an IPv6 address in brackets"},
        {"TCPIP0::[::1::5025::SOCKET", "an IPv6 address in brackets lacks its ']'"},
        {"USB0::0x10000::1::INSTR", "vendor ID 0x10000 is outside 0 to 65535"},
        {"ASRL1::INSTR", "not GPIB, TCPIP or USB, nor a /dev/ path"},
        {"GPIBX::17::INSTR", "'GPIBX' is not GPIB with a board number"},
    };
    for (const auto& [text, why] : cases) {
        try {
            parseInstrumentResource(text);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << text << ": " << e.what();
        }
    }
}

// Instruments on one GPIB board or behind one gateway share a turn; other hosts, ports and USB do not.
// A write and a read hold the turn of their instrument's board while they go.
TEST(InstrumentResourceTest, AnExchangeHoldsTheTurnOfTheBusItsInstrumentShares) {
    BusTurns turns;
    EXPECT_EQ(turns.turnFor("GPIB0::5::INSTR"), turns.turnFor("GPIB::7::INSTR"));
    EXPECT_EQ(turns.turnFor("TCPIP0::gw::gpib0,3::INSTR"), turns.turnFor("TCPIP0::gw::gpib0,4::INSTR"));
    EXPECT_NE(turns.turnFor("TCPIP0::gw::gpib0,3::INSTR"), turns.turnFor("TCPIP0::gw2::gpib0,3::INSTR"));
    EXPECT_NE(turns.turnFor("TCPIP0::h::5025::SOCKET"), turns.turnFor("TCPIP0::h::5026::SOCKET"));
    EXPECT_EQ(turns.turnFor("/dev/usbtmc0"), nullptr);

    struct CheckedBench : SimulatedBench {
        std::mutex* turn = nullptr;
        int heldAt = 0; // calls made while the turn was held
        // Asked from another thread: the one holding a mutex may not try it.
        bool held() {
            bool free = false;
            std::thread([&] {
                free = turn->try_lock();
                if (free)
                    turn->unlock();
            }).join();
            return !free;
        }
        ViStatus viWrite(ViSession s, const ViByte* b, ViUInt32 n, ViUInt32* w) override {
            heldAt += held() ? 1 : 0;
            return SimulatedBench::viWrite(s, b, n, w);
        }
        ViStatus viRead(ViSession s, ViByte* b, ViUInt32 n, ViUInt32* r) override {
            heldAt += held() ? 1 : 0;
            return SimulatedBench::viRead(s, b, n, r);
        }
    } bench;
    bench.place(9, SimulatedModel::QX460, EyeParameters{});
    bench.turn = turns.turnFor("GPIB0::9::INSTR");
    ResourceVisa visa(bench, openTransport, 1, &turns);
    ViSession manager = 0, session = 0;
    ASSERT_EQ(visa.viOpenDefaultRM(&manager), VI_SUCCESS);
    ASSERT_EQ(visa.viOpen(manager, "GPIB0::9::INSTR", 0, 0, &session), VI_SUCCESS);
    ViUInt32 count = 0;
    ViByte reply[100];
    visa.viWrite(session, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &count);
    visa.viRead(session, reply, sizeof reply, &count);
    EXPECT_EQ(bench.heldAt, 2);
    EXPECT_FALSE(bench.held()); // and given back after each
}

// A socket cleared after a time-out connects again once its old connection is gone; one that cannot
// fails every message until a later clear connects it.
int opened = 0, open = 0;

struct NumberedLink : MessageTransport {
    NumberedLink() { EXPECT_EQ((++opened, ++open), 1); }
    ~NumberedLink() override { --open; }
    void send(const std::string&, int) override {}
    std::string receive(int) override { return std::to_string(opened); }
};

TEST(ResourceVisaClear, ASocketConnectsAgainAfterItsOldConnectionIsClosed) {
    ScriptedVisa gpib;
    bool refused = false;
    ResourceVisa visa(gpib, [&](const InstrumentResource&, int) -> std::unique_ptr<MessageTransport> {
        return refused ? throw TransportError("refused") : std::make_unique<NumberedLink>();
    });
    ViSession rm = 0, s = 0;
    visa.viOpenDefaultRM(&rm);
    ASSERT_EQ(visa.viOpen(rm, "TCPIP0::127.0.0.1::5025::SOCKET", VI_NO_LOCK, 0, &s), VI_SUCCESS);
    // Each clear, refused or not, and what the read after it gives: the new link's number, or why not.
    const std::tuple<bool, ViStatus, std::string> clears[] = {
        {false, VI_SUCCESS, "2"}, {true, VI_ERROR_CONN_LOST, "refused"}, {false, VI_SUCCESS, "3"}};
    for (const auto& [refuse, status, read] : clears) {
        refused = refuse;
        EXPECT_EQ(visa.viClear(s), status);
        ViUInt32 n = 0;
        ViByte b[8] = {};
        EXPECT_EQ(visa.viRead(s, b, sizeof b, &n) < 0 ? visa.failureText()
                                                      : std::string(reinterpret_cast<char*>(b), n - 1),
                  read);
    }
}

} // namespace
