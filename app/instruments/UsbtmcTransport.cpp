// SPDX-License-Identifier: MIT
// The usbtmc character device, and finding it in sysfs by the instrument's USB IDs and serial number.
#include "UsbtmcTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/usb/tmc.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The shortest time-out the usbtmc driver accepts.
constexpr int kDriverMinTimeoutMs = 100;

// A negative time-out counts as zero, so the deadline is now; the `first` flag in send() and
// receive() still lets one attempt run.
Clock::time_point deadlineAfter(int timeoutMs) {
    return Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
}

// Rounds up and never goes below zero, so 1.2 ms left gives 2 and only a passed deadline gives 0.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// Errors after which the loops in send() and receive() simply try again; the deadline check in
// readyBefore() ends the retrying.
bool isRetry(int error) {
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

// The first line of a sysfs attribute, without its line feed and trailing blanks; empty when unreadable.
std::string attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // When the line is empty or all blanks, find_last_not_of gives npos, npos + 1 wraps to 0, and
    // the whole line is erased.
    line.erase(line.find_last_not_of(" \t\r\n") + 1);
    return line;
}

// A USB ID as sysfs writes it: four hex digits.
std::optional<unsigned long> hexAttribute(const fs::path& file) {
    const std::string text = attribute(file);
    // At most four hex digits, so stoul below cannot throw; anything else gives nullopt.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return std::stoul(text, nullptr, 16);
}

// For example 0x957 gives "0x0957"; a 16-bit value needs at most 6 characters plus the terminator,
// so 8 bytes are enough.
std::string hexId(uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(id));
    return text;
}

} // namespace

UsbtmcTransport::UsbtmcTransport(std::string devicePath) : m_path(std::move(devicePath)) {
    // O_NOCTTY: a terminal standing in for the instrument must not become the program's controlling one.
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        // errno is saved at once because the string building and strerror below may change it.
        const int error = errno;
        std::string text = "cannot open USBTMC device " + m_path + ": " + std::strerror(error);
        if (error == EACCES || error == EPERM)
            text += "; a udev rule can give your user access to it (see docs/instruments.md)";
        throw TransportError(text);
    }
    // Only a device that answers the driver's GET_TIMEOUT request is treated as timed by the
    // driver; the value read is not used. For any other descriptor, readyBefore() waits with
    // poll().
    std::uint32_t driverTimeout = 0;
    m_driverTimed = ::ioctl(m_fd, USBTMC_IOCTL_GET_TIMEOUT, &driverTimeout) == 0;
}

UsbtmcTransport::~UsbtmcTransport() {
    ::close(m_fd);
}

void UsbtmcTransport::send(const std::string& message, int timeoutMs) {
    const std::string data = message + "\n";
    const Clock::time_point deadline = deadlineAfter(timeoutMs);
    const auto timedOut = [&] {
        return TransportTimeout("could not send to USBTMC device " + m_path + " within " +
                                std::to_string(timeoutMs) + " ms");
    };
    // Counts the bytes already written, so a partial write goes on from where it stopped.
    std::size_t done = 0;
    // `first` is true only on the first pass, so a time-out of zero still gets one write.
    for (bool first = true; done < data.size(); first = false) {
        short revents = 0;
        if (!readyBefore(deadline, first, POLLOUT, revents))
            throw timedOut();
        const ssize_t written = ::write(m_fd, data.data() + done, data.size() - done);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        // ETIMEDOUT is the driver's own time-out running out inside write().
        if (errno == ETIMEDOUT)
            throw timedOut();
        if (!isRetry(errno))
            fail("write failed", errno);
    }
}

std::string UsbtmcTransport::receive(int timeoutMs) {
    const Clock::time_point deadline = deadlineAfter(timeoutMs);
    const auto timedOut = [&] {
        return TransportTimeout("no reply from USBTMC device " + m_path + " within " +
                                std::to_string(timeoutMs) + " ms");
    };
    for (bool first = true;; first = false) {
        // A reply already held in m_pending from an earlier read is returned before the device is
        // read again.
        if (std::optional<std::string> reply = takeReply(m_pending))
            return *reply;
        short revents = 0;
        if (!readyBefore(deadline, first, POLLIN, revents))
            throw timedOut();
        // A reply longer than 4096 bytes arrives over several passes, each one appended to
        // m_pending.
        char buffer[4096];
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got > 0) {
            m_pending.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // A read of zero bytes is end of file, so the device is gone.
        if (got == 0)
            throw TransportError("USBTMC device " + m_path + ": the connection was closed (end of file)");
        if (errno == ETIMEDOUT)
            throw timedOut();
        if (!isRetry(errno))
            fail("read failed", errno);
        // Reached only after a retryable error: when poll reported a hang-up or error but read had
        // nothing to give, looping would only spin until the deadline.
        if ((revents & (POLLHUP | POLLERR)) != 0)
            throw TransportError("USBTMC device " + m_path + ": the connection was closed (hang-up)");
    }
}

// Buffered bytes are dropped only when the clear succeeds; after a failed clear they stay for the
// next receive().
bool UsbtmcTransport::clear() {
    if (::ioctl(m_fd, USBTMC_IOCTL_CLEAR) != 0)
        return false;
    m_pending.clear();
    return true;
}

// In driver mode, nothing waits here and `revents` stays as the caller set it. The remaining time
// becomes the driver's time-out, and the read or write itself blocks.
bool UsbtmcTransport::readyBefore(Clock::time_point deadline, bool first, short events, short& revents) {
    const int left = millisecondsLeft(deadline);
    if (!first && left == 0)
        return false;
    if (m_driverTimed) {
        setDriverTimeout(left);
        return true;
    }
    return waitFor(events, left, revents);
}

void UsbtmcTransport::setDriverTimeout(int timeoutMs) {
    // Raised to the driver's minimum: with 30 ms left the driver gets 100, so the last attempt can
    // outlast the deadline.
    std::uint32_t driverTimeout = static_cast<std::uint32_t>(std::max(timeoutMs, kDriverMinTimeoutMs));
    if (::ioctl(m_fd, USBTMC_IOCTL_SET_TIMEOUT, &driverTimeout) != 0)
        fail("setting the time-out failed", errno);
}

bool UsbtmcTransport::waitFor(short events, int timeoutMs, short& revents) {
    // Its own deadline, so a retry after EINTR waits only for the time left and does not start the
    // whole time-out again.
    const Clock::time_point deadline = deadlineAfter(timeoutMs);
    pollfd entry{m_fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready >= 0) {
            revents = entry.revents;
            // poll() returning 0 means the time ran out, and the result is false.
            return ready > 0;
        }
        if (errno != EINTR)
            fail("poll failed", errno);
    }
}

void UsbtmcTransport::fail(const std::string& what, int error) const {
    throw TransportError("USBTMC device " + m_path + ": " + what + ": " + std::strerror(error));
}

std::string findUsbtmcDevice(uint16_t vendorId, uint16_t productId, const std::string& serial,
                             const std::string& sysfsRoot, const std::string& devRoot) {
    const fs::path classDir = fs::path(sysfsRoot) / "class" / "usbmisc";
    std::vector<std::string> names;
    std::error_code error;
    // Any error ends the scan; a missing class folder leaves `names` empty and ends at the throw
    // below.
    for (fs::directory_iterator it(classDir, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // Checks that the name starts with "usbtmc".
        if (name.rfind("usbtmc", 0) == 0)
            names.push_back(std::move(name));
    }
    // usbtmc2 before usbtmc10, so that "any serial" picks the same device every time.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Shorter names come first, then alphabetical order: "usbtmc2" (7 characters) sorts before
        // "usbtmc10" (8).
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& name : names) {
        // `device` leads to the USB interface; the USB device that holds the IDs is the folder above it.
        const fs::path usbInterface = fs::canonical(classDir / name / "device", error);
        if (error)
            continue;
        const fs::path usbDevice = usbInterface.parent_path();
        // An empty optional never equals an ID, so a device with an unreadable or malformed ID is
        // passed over.
        if (hexAttribute(usbDevice / "idVendor") != vendorId ||
            hexAttribute(usbDevice / "idProduct") != productId)
            continue;
        // The serial is compared exactly, after attribute() has trimmed trailing blanks.
        if (!serial.empty() && attribute(usbDevice / "serial") != serial)
            continue;
        // Built from `devRoot` and the class entry's name, without checking that the node exists.
        return (fs::path(devRoot) / name).string();
    }
    throw TransportError("no USBTMC device " + hexId(vendorId) + ":" + hexId(productId) +
                         (serial.empty() ? "" : " with serial " + serial) + " under " + classDir.string());
}

std::unique_ptr<MessageTransport> openUsbtmc(const std::string& devicePath) {
    return std::make_unique<UsbtmcTransport>(devicePath);
}
