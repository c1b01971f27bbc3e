// SPDX-License-Identifier: MIT
// Text from files, stores and instruments made safe to print on a terminal.
#include "TerminalText.h"

namespace {

// The length of the valid UTF-8 sequence of two or more bytes at `at`, or 0 when there is none there
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or cut short).
size_t sequenceLength(std::string_view text, size_t at, char32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void escape(std::string& out, const char* prefix, unsigned value, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

} // namespace

std::string terminalSafe(std::string_view text, LineEnds lineEnds) {
    std::string safe;
    safe.reserve(text.size());
    const bool keepLineEnds = lineEnds == LineEnds::Keep;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const bool lineEnd =
                keepLineEnds && (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'));
            if ((c >= 0x20 && c != 0x7F) || lineEnd)
                safe += static_cast<char>(c);
            else
                escape(safe, "\\x", c, 2);
            ++i;
            continue;
        }
        char32_t code = 0;
        const size_t length = sequenceLength(text, i, code);
        if (length == 0) {
            escape(safe, "\\x", c, 2);
            ++i;
        } else if (code <= 0x9F) {
            escape(safe, "\\u", static_cast<unsigned>(code), 4); // a C1 control: CSI, NEL and the rest
            i += length;
        } else {
            safe.append(text.substr(i, length));
            i += length;
        }
    }
    return safe;
}

size_t terminalWidth(std::string_view text) {
    size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}
