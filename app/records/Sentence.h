// SPDX-License-Identifier: MIT
// Text worded to follow a caption or a status, made to stand on its own.
#pragma once

#include <cctype>
#include <string>

// `text` with its first letter capitalised: "left edge: ..." as a sentence of its own.
inline std::string capitalized(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}
