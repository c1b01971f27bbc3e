// SPDX-License-Identifier: MIT
// The pace of the simulated bench as the programs' "--sim-speed" gives it.
#pragma once

#include <optional>
#include <string>

// "max" (none: unpaced), or virtual seconds per wall second from 0.1 to 1e6. Throws
// std::invalid_argument with the reason for anything else.
std::optional<double> parseSimSpeed(const std::string& text);
