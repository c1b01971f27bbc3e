// SPDX-License-Identifier: MIT
// Text from files, stores and instruments made safe to print on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether the line ends of a text are kept (a message of several lines) or escaped too (a table cell).
enum class LineEnds { Keep, Escape };

// `text` with every C0 and C1 control character (tabs too, and DEL) and every byte that is not part of
// valid UTF-8 written as a visible escape: "\x1B" for a byte, "\u009B" for a C1 character. LF and CR LF
// stay as they are unless `lineEnds` says to escape them. A log file, a stored label or an instrument's
// reply then cannot move the cursor, change colours, rewrite a line or split a table's row. Text that is
// already safe comes back unchanged, so escaping twice changes nothing.
std::string terminalSafe(std::string_view text, LineEnds lineEnds = LineEnds::Keep);

// How many columns `text` takes on a terminal: its characters, for text terminalSafe has made safe.
size_t terminalWidth(std::string_view text);
