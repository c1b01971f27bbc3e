// SPDX-License-Identifier: MIT
// Text from files and instruments made safe to print on a terminal.
#include "TerminalText.h"

std::string terminalSafe(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((c >= 0x20 && c != 0x7F) || c == '\t' || lineEnd) {
            safe += static_cast<char>(c);
        } else {
            safe += "\\x";
            safe += kHex[c >> 4];
            safe += kHex[c & 0xF];
        }
    }
    return safe;
}
