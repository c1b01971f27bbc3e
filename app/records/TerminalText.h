// SPDX-License-Identifier: MIT
// Text from files and instruments made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character but line ends (LF, CR LF) and tabs written as a visible escape
// ("\x1B"), so that a log file or an instrument reply cannot move the cursor, change colours or rewrite
// a line of what the terminal shows.
std::string terminalSafe(std::string_view text);
