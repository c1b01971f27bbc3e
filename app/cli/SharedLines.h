// SPDX-License-Identifier: MIT
// A command's standard output and error, shared by the runs it measures at once.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

// Each text written goes out whole, never inside another's: runs measured at once write whole lines.
class SharedLines {
public:
    SharedLines(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}
    // `text`, whole lines, to standard output or error.
    void out(const std::string& text) { write(m_out, text); }
    void err(const std::string& text) { write(m_err, text); }

private:
    void write(std::ostream& stream, const std::string& text) {
        const std::lock_guard<std::mutex> hold(m_lock);
        stream << text << std::flush;
    }
    std::mutex m_lock;
    std::ostream& m_out;
    std::ostream& m_err;
};
