// SPDX-License-Identifier: MIT
// An instrument that stopped answering: raised by a driver operation at the first exchange that times
// out where an answer was needed, so that a run ends once, with one message, instead of polling on and
// showing a message for every poll.
#pragma once

#include <stdexcept>

class InstrumentSilent : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
