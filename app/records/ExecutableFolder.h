// SPDX-License-Identifier: MIT
// The folder of the running program, where the programs keep what they load or start beside them.
#pragma once

#include <string>

// The folder of the running executable, without a trailing slash; empty when the system cannot say.
std::string executableFolder();
