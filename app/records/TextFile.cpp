// SPDX-License-Identifier: MIT
// Single-byte text files: created new (never replacing a file), CR LF line ends; read line by line.
#include "TextFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all of `size` bytes, going on after interruptions; returns false with errno set on failure.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string describeFileError(int error, const std::string& path, bool creating) {
    switch (error) {
    case EEXIST:
        return "File already exists: " + path;
    case ENOENT:
        return creating ? "Folder does not exist: " + folderOf(path) : "File not found: " + path;
    case ENOTDIR:
        return "Not a folder: " + folderOf(path);
    case EACCES:
    case EPERM:
        return "Permission denied: " + path;
    case ENOSPC:
    case EDQUOT:
        return "Disk full: " + path;
    case EROFS:
        return "Read-only file system: " + path;
    case EISDIR:
        return "Is a folder: " + path;
    case EFBIG:
        return "File too large: " + path;
    case ENAMETOOLONG:
        return "File name too long: " + path;
    default:
        return std::string(creating ? "Cannot write " : "Cannot read ") + path + ": " + std::strerror(error);
    }
}

TextFileWriter::TextFileWriter(std::string path) : m_path(std::move(path)) {
    if (m_path.empty())
        throw std::runtime_error("No file name given");
    // O_EXCL makes creation and the existence check one step, so no other writer can slip in between.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (m_fd < 0)
        throw std::runtime_error(describeFileError(errno, m_path, true));
    struct stat st {};
    if (::fstat(m_fd, &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
}

TextFileWriter::~TextFileWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_finished)
        removeCreatedFile();
}

void TextFileWriter::removeCreatedFile() {
    // Only while the name still stands for the file this writer created.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
}

void TextFileWriter::writeLine(const std::string& text) {
    m_text += text;
    m_text += "\r\n";
}

void TextFileWriter::close() {
    if (m_finished)
        throw std::runtime_error("File already closed: " + m_path);
    m_finished = true;
    int error = 0;
    if (!writeAll(m_fd, m_text.data(), m_text.size()) || ::fsync(m_fd) != 0)
        error = errno;
    if (::close(m_fd) != 0 && error == 0)
        error = errno;
    m_fd = -1;
    if (error != 0) {
        removeCreatedFile();
        throw std::runtime_error(describeFileError(error, m_path, true));
    }
}

TextFileReader::TextFileReader(const std::string& path) {
    // Non-blocking, so that opening a pipe without a writer returns at once and can be refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error(describeFileError(errno, path, false));
    std::string content;
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw std::runtime_error(describeFileError(errno, path, false));
        if (!S_ISREG(st.st_mode))
            throw std::runtime_error("Not a regular file: " + path);
        if (st.st_size > kMaxTextFileBytes)
            throw std::runtime_error("File too large: " + path + " (" + std::to_string(st.st_size) +
                                     " bytes)");
        // Read at most one byte beyond the limit, in case the file grows while it is read.
        content.resize(static_cast<size_t>(kMaxTextFileBytes) + 1);
        size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw std::runtime_error(describeFileError(errno, path, false));
            }
            done += static_cast<size_t>(n);
        }
        if (done > static_cast<size_t>(kMaxTextFileBytes))
            throw std::runtime_error("File too large: " + path + " (more than " +
                                     std::to_string(kMaxTextFileBytes) + " bytes)");
        content.resize(done);
    } catch (...) {
        ::close(fd);
        throw;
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
