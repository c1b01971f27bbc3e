// SPDX-License-Identifier: MIT
// The pace of the simulated bench as the programs' "--sim-speed" gives it.
#pragma once

#include <optional>
#include <string>

// "max" (none: unpaced), or virtual seconds per wall second from 0.1 to 1e6. Throws
// std::invalid_argument with the reason for anything else.
std::optional<double> parseSimSpeed(const std::string& text);

// For tests of a bench served over the network: QUINDLE_TEST_SPEEDUP=X (1 to 1e4) makes the real waits,
// the time-outs and the served bench's clock run X times faster, so that a whole run takes seconds. 1 when
// unset; a real instrument always gets real waits.
double testSpeedup();
