// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as text bound for a terminal or a CSV field. What terminalSafe gives holds no
// control character (but LF and CR LF where line ends are kept), no byte outside valid UTF-8 and no C1
// control, and does not change when escaped again; csvField never starts a field a spreadsheet would run.
#include "CsvField.h"
#include "TerminalText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(const std::string& safe, bool keepLineEnds) {
    for (size_t i = 0; i < safe.size();) {
        const auto c = static_cast<unsigned char>(safe[i]);
        if (c < 0x80) {
            const bool lineEnd =
                keepLineEnds && (c == '\n' || (c == '\r' && i + 1 < safe.size() && safe[i + 1] == '\n'));
            if ((c < 0x20 || c == 0x7F) && !lineEnd)
                __builtin_trap();
            ++i;
            continue;
        }
        // A lead byte and its continuation bytes; C1 (C2 80 to C2 9F) never passes.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > safe.size() ||
            (c == 0xC2 && static_cast<unsigned char>(safe[i + 1]) < 0xA0))
            __builtin_trap();
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(safe[i + k]) & 0xC0) != 0x80)
                __builtin_trap();
        i += length;
    }
    if (terminalSafe(safe, keepLineEnds ? LineEnds::Keep : LineEnds::Escape) != safe)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(terminalSafe(text), true);
    check(terminalSafe(text, LineEnds::Escape), false);
    const std::string field = csvField(text);
    const std::string_view shown = field.starts_with('"') ? std::string_view(field).substr(1) : field;
    if (!shown.empty() && std::string_view("=@\t\r").find(shown[0]) != std::string_view::npos)
        __builtin_trap();
    return 0;
}
