// SPDX-License-Identifier: MIT
// An instrument that stopped answering: raised by a driver operation at the first exchange that times
// out where an answer was needed, so that a run ends once, with one message, instead of polling on and
// showing a message for every poll.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class InstrumentSilent : public std::runtime_error {
public:
    // `sessionMessage`: what the session would have shown on its own for the exchange that failed
    // ("Could not get results"), carried here so that the one who reports the fault shows both in one
    // message.
    explicit InstrumentSilent(const std::string& description, std::string sessionMessage = {})
        : std::runtime_error(description), m_sessionMessage(std::move(sessionMessage)) {}
    const std::string& sessionMessage() const { return m_sessionMessage; }

private:
    std::string m_sessionMessage;
};

// The description of a fault, and on a line of its own what the session withheld for it, if anything.
inline std::string faultDescription(const std::exception& e) {
    const auto* silent = dynamic_cast<const InstrumentSilent*>(&e);
    return silent == nullptr || silent->sessionMessage().empty()
               ? std::string(e.what())
               : e.what() + ("\r\n" + silent->sessionMessage());
}
