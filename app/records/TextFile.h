// SPDX-License-Identifier: MIT
// Single-byte text files: created new (never replacing a file), CR LF line ends; read line by line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A file that is created when the writer is constructed and refuses to replace an existing one.
// Every failure throws std::runtime_error with a description naming the cause.
class TextFileWriter {
public:
    explicit TextFileWriter(const std::string& path);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Writes `text` and a CR LF at once, so lines written before a failure stay in the file.
    void writeLine(const std::string& text);
    void close();

private:
    int m_fd = -1;
};

// The lines of a text file; CR LF and LF-only line ends are both accepted, and a last line end does
// not start another line.
class TextFileReader {
public:
    explicit TextFileReader(const std::string& path);

    bool atEnd() const { return m_next >= m_lines.size(); }
    // Throws std::runtime_error("Input past end of file") when there is no further line.
    std::string readLine();

private:
    std::vector<std::string> m_lines;
    size_t m_next = 0;
};
