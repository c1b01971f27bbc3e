// SPDX-License-Identifier: MIT
// "quindle-cli serve-bench": the simulated bench on TCP, for instruments reached over a LAN.
#pragma once

#include <iosfwd>
#include <string>

// Serves the bench (the default one, or `benchFile`'s) from `firstPort` upwards until SIGINT or SIGTERM,
// after one line per instrument on `out`. `speed` is the bench's virtual seconds per wall second. Returns
// 0, or 2 when the bench file or a port cannot be had (said on `err`).
int runServeBench(const std::string& benchFile, int firstPort, double speed, std::ostream& out,
                  std::ostream& err);
