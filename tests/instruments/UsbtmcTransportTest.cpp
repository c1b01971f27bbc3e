// SPDX-License-Identifier: MIT
// The USBTMC transport on a raw pseudo-terminal standing in for the device node; the node's search in sysfs.
#include "UsbtmcTransport.h"

#include "TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The instrument's end of a pseudo-terminal; the transport opens the other end by its path.
struct PtyInstrument {
    // grantpt and unlockpt must succeed before the other end can be opened by its path; EXPECT
    // reports a failure and lets the test go on.
    PtyInstrument() : master(::posix_openpt(O_RDWR | O_NOCTTY)) {
        // Starts from the current settings, which cfmakeraw changes to turn off echo, line editing
        // and newline translation, so bytes pass unchanged in both directions.
        termios raw{};
        EXPECT_TRUE(::grantpt(master) == 0 && ::unlockpt(master) == 0 && ::tcgetattr(master, &raw) == 0);
        ::cfmakeraw(&raw);
        ::tcsetattr(master, TCSANOW, &raw); // the settings are those of the transport's end
    }
    ~PtyInstrument() { ::close(master); }
    void say(const std::string& s) const { EXPECT_EQ(::write(master, s.data(), s.size()), long(s.size())); }
    // One read of at most 64 bytes, as much as has arrived; a failed read gives an empty string
    // instead of a negative length.
    std::string heard() const {
        char b[64];
        return std::string(b, std::max<ssize_t>(::read(master, b, sizeof b), 0));
    }
    int master;
    // Declared after master, so it is initialised after posix_openpt has opened the end whose
    // partner ptsname names.
    std::string path = ::ptsname(master);
};

// What the call returned, or which failure it raised and its text.
template <typename Call> std::string outcomeOf(Call&& call) try {
    return call();
} catch (const TransportError& e) {
    return (dynamic_cast<const TransportTimeout*>(&e) ? "timeout: " : "error: ") + std::string(e.what());
}

TEST(UsbtmcTransportTest, TalksInLinesAndReportsTimeOutsHangUpsAndMissingDevices) {
    PtyInstrument instrument;
    UsbtmcTransport transport(instrument.path);
    const std::string device = "USBTMC device " + instrument.path;
    // send ends the command with a newline, as heard shows.
    transport.send("*IDN?", 50);
    EXPECT_EQ(instrument.heard(), "*IDN?\n");
    // A partial reply without a line end: receive must wait the full 50 ms and time out, yet keep
    // QX3 for the next receive.
    instrument.say("QX3");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcomeOf([&] { return transport.receive(50); }),
              "timeout: no reply from " + device + " within 50 ms");
    const auto waited = std::chrono::steady_clock::now() - start;
    // At least the timeout, with 500 ms as a loose upper bound.
    EXPECT_TRUE(waited >= std::chrono::milliseconds(50) && waited < std::chrono::milliseconds(500));
    // The kept QX3 joins 16,7 and the \r\n is dropped; SECO after the line end stays buffered and
    // completes with ND into SECOND.
    instrument.say("16,7\r\nSECO");
    EXPECT_EQ(transport.receive(50), "QX316,7");
    instrument.say("ND\n");
    EXPECT_EQ(transport.receive(50), "SECOND");
    ::close(std::exchange(instrument.master, -1)); // hangs up
    // After the instrument end closes, receive reports end of file at once instead of waiting
    // 60000 ms, and a later send fails with the system's Input/output error.
    EXPECT_EQ(outcomeOf([&] { return transport.receive(60000); }),
              "error: " + device + ": the connection was closed (end of file)");
    // The comma operator makes the lambda return an empty string after send, because outcomeOf
    // needs a string.
    EXPECT_EQ(outcomeOf([&] { return transport.send("*RST", 50), std::string(); }),
              "error: " + device + ": write failed: Input/output error");
    EXPECT_EQ(outcomeOf([] { return openUsbtmc("/nowhere/usbtmc7") ? "opened" : ""; }),
              "error: cannot open USBTMC device /nowhere/usbtmc7: No such file or directory");
}

// Lays out a sysfs tree in a temporary folder and searches it, giving /devx as the folder that
// device nodes are named under.
TEST(UsbtmcTransportTest, FindsTheNodeByVendorProductAndSerial) {
    TempDir dir;
    const fs::path sys = dir.file("sys"), usbmisc = sys / "class/usbmisc";
    fs::create_directories(usbmisc);
    // As the kernel lays it out: a USB device holds the IDs, its interface the node, the class links to it.
    for (const std::string d : {"usbtmc0:0957:1755:MY111", "usbtmc1:0957:1755:MY123",
                                "usbtmc2:2a8d:1755:MY123", "hiddev0:0957:1755:MY123"}) {
        // Each entry is name:vendor:product:serial; every name is 7 characters, so the fields
        // start at 8, 13 and 18.
        const std::string name = d.substr(0, 7);
        const fs::path usb = sys / "devices/usb1" / ("1-" + name), node = usb / "1-1:1.0/usbmisc" / name;
        fs::create_directories(node);
        // From the node, ../../../1-1:1.0 leads back to the interface folder, as the node's device
        // link does in sysfs.
        fs::create_directory_symlink("../../../1-1:1.0", node / "device");
        fs::create_directory_symlink(fs::relative(node, usbmisc), usbmisc / name);
        // The IDs and the serial sit in the USB device folder, above the interface, each ending in
        // a newline.
        writeFile((usb / "idVendor").string(), d.substr(8, 4) + "\n");
        writeFile((usb / "idProduct").string(), d.substr(13, 4) + "\n");
        writeFile((usb / "serial").string(), d.substr(18) + "\n");
    }
    const std::string none = "error: no USBTMC device ", where = " under " + usbmisc.string();
    // Serial MY123 gives usbtmc1 although hiddev0 has the same IDs and serial; an empty serial
    // accepts any serial. A miss names the IDs as 0x and four hex digits, the serial when one is
    // given, and the class folder searched.
    for (const auto& [v, p, serial, expected] :
         std::vector<std::tuple<uint16_t, uint16_t, std::string, std::string>>{
             {0x0957, 0x1755, "MY123", "/devx/usbtmc1"},
             {0x0957, 0x1755, "", "/devx/usbtmc0"},
             {0x2a8d, 0x1755, "", "/devx/usbtmc2"},
             {0x0957, 0x1755, "MY999", none + "0x0957:0x1755 with serial MY999" + where},
             {0x2a8d, 0x0101, "", none + "0x2a8d:0x0101" + where}})
        EXPECT_EQ(outcomeOf([&] { return findUsbtmcDevice(v, p, serial, sys, "/devx"); }), expected);
}

} // namespace
