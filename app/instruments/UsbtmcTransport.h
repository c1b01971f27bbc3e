// SPDX-License-Identifier: MIT
// An instrument on USB through the Linux kernel's usbtmc driver: the character device /dev/usbtmcN, where
// one write() is one message to the instrument and one read() fetches its reply. No library is needed.
#pragma once

#include "MessageTransport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class UsbtmcTransport : public MessageTransport {
public:
    // Opens the device; throws TransportError naming the path and the system's reason.
    explicit UsbtmcTransport(std::string devicePath);
    ~UsbtmcTransport() override;
    UsbtmcTransport(const UsbtmcTransport&) = delete;
    UsbtmcTransport& operator=(const UsbtmcTransport&) = delete;

    // Writes the message and a line feed, whole.
    void send(const std::string& message, int timeoutMs) override;
    // Reads until a line feed ends the reply; returns it without the line feed (and a carriage return
    // before it). Bytes after that line feed are kept for the next call.
    std::string receive(int timeoutMs) override;
    // The USBTMC class's INITIATE_CLEAR through the driver; false when the device does not take it.
    bool clear() override;

    const std::string& devicePath() const { return m_path; }

private:
    // The usbtmc driver waits for the instrument inside read() and write(), up to a time-out of its own,
    // and poll() does not report its replies; any other device is waited for with poll().
    void setDriverTimeout(int timeoutMs);
    bool waitFor(short events, int timeoutMs, short& revents);
    // Readies the next read or write to wait at most until `deadline`, by either way above; false when
    // time has run out (after the first try) or nothing became ready.
    bool readyBefore(std::chrono::steady_clock::time_point deadline, bool first, short events,
                     short& revents);
    [[noreturn]] void fail(const std::string& what, int error) const;

    std::string m_path;
    int m_fd = -1;
    bool m_driverTimed = false;
    std::string m_pending;
};

// The device node of the USBTMC instrument with this vendor and product ID and serial number (any serial
// when empty), found through <sysfsRoot>/class/usbmisc/usbtmc*: "<devRoot>/usbtmcN". Throws TransportError
// saying what was looked for when no such instrument is plugged in.
std::string findUsbtmcDevice(uint16_t vendorId, uint16_t productId, const std::string& serial,
                             const std::string& sysfsRoot = "/sys", const std::string& devRoot = "/dev");

// Opens a USBTMC device by its path. Throws TransportError naming the path and the reason, and for a
// device the user may not open, pointing to the udev rule that grants access.
std::unique_ptr<MessageTransport> openUsbtmc(const std::string& devicePath);
