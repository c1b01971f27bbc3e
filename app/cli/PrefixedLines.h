// SPDX-License-Identifier: MIT
// A run's standard error when runs are measured at once, each of its lines marked with the run.
#pragma once

#include "SharedLines.h"

#include <ostream>
#include <streambuf>
#include <string>

// Each line that ends goes out whole on the shared standard error, prefixed with the run ("[run 3] ");
// what is left of a line at the end goes out with a line feed of its own.
class PrefixedLines : private std::streambuf, public std::ostream {
public:
    PrefixedLines(SharedLines& lines, std::string prefix);
    ~PrefixedLines() override;
    PrefixedLines(const PrefixedLines&) = delete;
    PrefixedLines& operator=(const PrefixedLines&) = delete;

private:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    void put(char c);

    SharedLines& m_lines;
    std::string m_prefix;
    std::string m_line; // the line being written
};
