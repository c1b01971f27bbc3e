// SPDX-License-Identifier: MIT
// "Is my instrument talking?": connect, align, read the eye and a few BERs, printing every step.
#pragma once

#include "Bus.h"
#include "InstrumentModels.h"

#include <iosfwd>
#include <string>

// Returns 0 when every step succeeded and no message was shown, 1 otherwise. Steps go to `out`,
// messages to `err`.
int runProbe(Bus& bus, const InstrumentModel& model, int address, const std::string& resource,
             std::ostream& out, std::ostream& err);
