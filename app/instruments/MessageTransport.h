// SPDX-License-Identifier: MIT
// One instrument reached without a vendor's VISA library, message by message: a raw SCPI socket, a VXI-11
// link, a USBTMC device. Every call waits at most the time-out it is given.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// A transport that failed: the connection dropped, was refused, or never answered. The text names where
// (host and port, or the device) and why (the system's error text).
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No reply, or no whole reply, within the time-out.
class TransportTimeout : public TransportError {
public:
    using TransportError::TransportError;
};

class MessageTransport {
public:
    virtual ~MessageTransport() = default;
    // Sends one message; the transport adds the terminator it needs. Throws TransportError.
    virtual void send(const std::string& message, int timeoutMs) = 0;
    // The next whole reply, without its terminator; a reply that arrives in pieces is assembled. Throws
    // TransportTimeout when none is whole within `timeoutMs`, TransportError when the connection failed.
    virtual std::string receive(int timeoutMs) = 0;
    // Clears the instrument in place after a time-out (a device clear), dropping any reply not yet
    // taken; false when the transport has no such clear, and a new connection is to do it.
    virtual bool clear() { return false; }
};

// The first whole reply in `pending`, taken out of it without its line feed (and a carriage return
// before that); none while no line feed has come. Transports that read bytes keep what follows a reply
// for the next one.
std::optional<std::string> takeReply(std::string& pending);
