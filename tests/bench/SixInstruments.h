// SPDX-License-Identifier: MIT
// The lab of the parallel benchmarks: six simulated QX460s at GPIB addresses 1 to 6, each with an eye and
// a seed of its own, and a plan that measures each twice at lower limit 1e-8.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace six_instruments {

constexpr int kInstruments = 6;
constexpr int kRepeats = 2;

// Instrument `i`'s line of a bench file, 1 to kInstruments.
inline std::string benchLine(int i) {
    std::ostringstream line;
    line << i << " QX460 rj=" << 1.6 + 0.2 * i << " dj=" << 14 + i % 3 << " seed=" << i << "\n";
    return line.str();
}

inline std::string planText() {
    std::ostringstream plan;
    plan << "[setup]\nlower = 1e-8\n";
    for (int i = 1; i <= kInstruments; ++i)
        plan << "[[entry]]\nmodel = \"QX460\"\naddress = " << i << "\nlabels = { lane = \"" << i
             << "\" }\nrepeat = " << kRepeats << "\n";
    return plan.str();
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each run's line of standard output up to its log's name, sorted: what became of every run and its TJ,
// whoever measured it and in whatever order the runs ended.
inline std::vector<std::string> runLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line.substr(0, line.find(", log ")));
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace six_instruments
