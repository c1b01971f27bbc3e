// SPDX-License-Identifier: MIT
// Single-byte text files: created new (never replacing a file), CR LF line ends; read line by line.
#include "TextFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

std::runtime_error fileError(const std::string& what, const std::string& path, int error) {
    if (error == EEXIST)
        return std::runtime_error("File already exists: " + path);
    if (error == ENOENT)
        return std::runtime_error("File not found: " + path);
    return std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

} // namespace

TextFileWriter::TextFileWriter(const std::string& path) {
    // O_EXCL makes creation and the existence check one step, so no other writer can slip in between.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw fileError("Cannot create", path, errno);
}

TextFileWriter::~TextFileWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void TextFileWriter::writeLine(const std::string& text) {
    const std::string line = text + "\r\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("Write failed: ") + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
}

void TextFileWriter::close() {
    const int fd = m_fd;
    m_fd = -1;
    if (fd >= 0 && ::close(fd) != 0)
        throw std::runtime_error(std::string("Write failed: ") + std::strerror(errno));
}

TextFileReader::TextFileReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fileError("Cannot open", path, errno);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw fileError("Cannot read", path, error);
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        const size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        size_t stop = end;
        if (stop > start && content[stop - 1] == '\r')
            --stop;
        m_lines.emplace_back(content, start, stop - start);
        start = next;
    }
}

std::string TextFileReader::readLine() {
    if (atEnd())
        throw std::runtime_error("Input past end of file");
    return m_lines[m_next++];
}
