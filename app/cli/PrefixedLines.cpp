// SPDX-License-Identifier: MIT
// A run's standard error, line by line with its prefix.
#include "PrefixedLines.h"

// The stream uses itself as its own buffer; the streambuf base is declared first, so it is built
// before std::ostream takes its pointer.
PrefixedLines::PrefixedLines(SharedLines& lines, std::string prefix)
    : std::ostream(static_cast<std::streambuf*>(this)), m_lines(lines), m_prefix(std::move(prefix)) {}

PrefixedLines::~PrefixedLines() {
    if (!m_line.empty())
        m_lines.err(m_prefix + m_line + '\n');
}

// With no put area set, every character lands here; eof writes nothing yet returns a non-eof
// value, so the stream reports no failure.
int PrefixedLines::overflow(int c) {
    if (c != std::char_traits<char>::eof())
        put(static_cast<char>(c));
    return std::char_traits<char>::not_eof(c);
}

std::streamsize PrefixedLines::xsputn(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i)
        put(text[i]);
    return count;
}

void PrefixedLines::put(char c) {
    m_line += c;
    // A line goes out only once it ends, so each line reaches the shared standard error whole.
    if (c == '\n') {
        m_lines.err(m_prefix + m_line);
        m_line.clear();
    }
}
