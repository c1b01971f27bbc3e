// SPDX-License-Identifier: MIT
// Single-byte text files: created new (never replacing a file), CR LF line ends; read line by line.
#include "TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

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
    case ENOENT: {
        struct stat st {};
        if (!creating)
            return "File not found: " + path;
        if (::stat(folderOf(path).c_str(), &st) != 0)
            return "Folder does not exist: " + folderOf(path);
        return "Cannot create " + path + ": " + std::strerror(error);
    }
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
    case ELOOP:
        return "Symbolic links go round in a loop on the way to " + path;
    default:
        return std::string(creating ? "Cannot write " : "Cannot read ") + path + ": " + std::strerror(error);
    }
}

namespace {

// The errno value that creating a file in `folder` meets; 0 when it can be done. Permission bits say
// nothing of a read-only mount, an ACL or a user who may write anywhere: only creating a file tells. An
// unnamed one leaves nothing behind, however the program ends.
int folderWriteError(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    // A file system without unnamed files: a named one, removed at once.
    std::string probe = folder + "/.quindle-write-check-XXXXXX";
    fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

} // namespace

std::string freeFileName(const std::string& wanted, int lastNumber) {
    const std::filesystem::path path(wanted);
    const std::string stem = path.stem().string(), extension = path.extension().string();
    std::filesystem::path candidate = path;
    std::error_code error;
    for (int n = 2; std::filesystem::exists(candidate, error) && n <= lastNumber; ++n)
        candidate = path.parent_path() / (stem + "-" + std::to_string(n) + extension);
    return candidate.string();
}

std::string newFileProblem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return describeFileError(EEXIST, path, true);
    if (errno != ENOENT)
        return describeFileError(errno, path, true);
    if (::stat(folderOf(path).c_str(), &st) != 0)
        return describeFileError(errno, path, true);
    if (!S_ISDIR(st.st_mode))
        return describeFileError(ENOTDIR, path, true);
    if (const int error = folderWriteError(folderOf(path)); error != 0)
        return describeFileError(error, path, true);
    return {};
}

std::string folderWriteProblem(const std::string& folder) {
    const int error = folderWriteError(folder);
    return error != 0 ? describeFileError(error, folder, true) : std::string();
}

TextFileWriter::TextFileWriter(std::string path) : m_path(std::move(path)) {
    if (m_path.empty())
        throw std::runtime_error("No file name given");
    // Refused before anything is written; linking the finished file refuses it again, in case another
    // writer created the name in between.
    struct stat existing {};
    if (::lstat(m_path.c_str(), &existing) == 0)
        throw std::runtime_error(describeFileError(EEXIST, m_path, true));
    if (errno != ENOENT)
        throw std::runtime_error(describeFileError(errno, m_path, true));

    // An unnamed file in the target folder gets its name only once it is complete, so a write cut short
    // in any way (a full disk, a kill, a power cut) leaves no file behind.
    m_fd = ::open(folderOf(m_path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd >= 0) {
        m_unnamed = true;
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw std::runtime_error(describeFileError(errno, m_path, true));

    // File systems without unnamed files (FAT, some network shares): create the name at once, and remove
    // it again if the write fails. O_EXCL makes creation and the existence check one step.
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
    // An unnamed file vanishes with its descriptor. A named one is removed only while the name still
    // stands for the file this writer created.
    struct stat st {};
    if (!m_unnamed && ::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
}

// Gives the finished unnamed file its name; fails with EEXIST if the name was taken meanwhile.
bool TextFileWriter::linkName() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return false;
    // Without /proc, the descriptor itself can be linked where the process may do so.
    return ::linkat(m_fd, "", AT_FDCWD, m_path.c_str(), AT_EMPTY_PATH) == 0;
}

void TextFileWriter::writeLine(const std::string& text) {
    m_text += text;
    m_text += "\r\n";
}

void TextFileWriter::writeText(const std::string& text) {
    m_text += text;
}

void TextFileWriter::close() {
    if (m_finished)
        throw std::runtime_error("File already closed: " + m_path);
    m_finished = true;
    int error = 0;
    if (!writeAll(m_fd, m_text.data(), m_text.size()) || ::fsync(m_fd) != 0 || (m_unnamed && !linkName()))
        error = errno;
    if (::close(m_fd) != 0 && error == 0)
        error = errno;
    m_fd = -1;
    if (error != 0) {
        removeCreatedFile();
        throw std::runtime_error(describeFileError(error, m_path, true));
    }
}

std::string readRegularFile(const std::string& path) {
    // What is not a regular file is refused before it is opened: opening some devices has effects of its
    // own. The open is non-blocking, so that a pipe put in its place meanwhile cannot block either.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        throw std::runtime_error(describeFileError(errno, path, false));
    if (!S_ISREG(named.st_mode))
        throw std::runtime_error("Not a regular file: " + path);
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
    return content;
}

TextFileReader::TextFileReader(const std::string& path) {
    const std::string content = readRegularFile(path);

    // A byte-order mark, as some editors write at the start of a UTF-8 file, is no part of the first line.
    size_t start = content.starts_with("\xEF\xBB\xBF") ? 3 : 0;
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
