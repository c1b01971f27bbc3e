// SPDX-License-Identifier: MIT
// Single-byte text files: created new (never replacing a file), CR LF line ends; read line by line.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// The largest file a reader takes. A measurement log has a few hundred short lines; anything much larger
// is not one, and reading it whole could exhaust memory.
inline constexpr off_t kMaxTextFileBytes = 1 << 20;

// A new file; an existing file is never replaced. Lines are collected and written by close(), which
// flushes them to the disk and only then gives the file its name (where the file system allows; on
// others the name is created at once and removed again on failure). A writer that fails part way, or is
// destroyed without close(), leaves no file behind that could pass for a complete one. Every failure
// throws std::runtime_error with a description naming the cause.
class TextFileWriter {
public:
    explicit TextFileWriter(std::string path);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Adds `text` and a CR LF.
    void writeLine(const std::string& text);
    // Adds `text` as it is, line ends and all: a file written back byte for byte.
    void writeText(const std::string& text);
    // Writes every line, flushes it to the disk and closes the file.
    void close();

private:
    void removeCreatedFile();
    bool linkName();

    std::string m_path;
    std::string m_text;
    int m_fd = -1;
    bool m_finished = false;
    bool m_unnamed = false; // created without a name, which close() gives it
    dev_t m_device = 0;     // identity of the file created, so that only it is ever removed
    ino_t m_inode = 0;
};

// The bytes of the regular file at `path`, of at most kMaxTextFileBytes; a device, a pipe or a folder is
// refused at once (nothing blocks on a pipe without a writer). Throws std::runtime_error naming the
// cause.
std::string readRegularFile(const std::string& path);

// The lines of a text file; CR LF and LF-only line ends are both accepted, a last line end does not
// start another line, and a UTF-8 byte-order mark at the start is skipped. Only regular files of at most
// kMaxTextFileBytes are read: a device, a pipe or a folder is refused at once (nothing blocks on a pipe
// without a writer).
class TextFileReader {
public:
    // Throws std::runtime_error naming the cause when the file cannot be read whole.
    explicit TextFileReader(const std::string& path);

    bool atEnd() const { return m_next >= m_lines.size(); }
    // Throws std::runtime_error("Input past end of file") when there is no further line.
    std::string readLine();
    // The number of the line readLine() returned last, counted from 1; 0 before the first.
    size_t lineNumber() const { return m_next; }

private:
    std::vector<std::string> m_lines;
    size_t m_next = 0;
};

// The folder a file path names ("." for a bare file name).
std::string folderOf(const std::string& path);

// The first of `wanted`, then "STEM-2.EXT", "STEM-3.EXT"... up to "STEM-`lastNumber`.EXT" in its folder,
// that no file holds, as far as the folder can be searched; the last of them when all are taken. A name to
// try, not a promise: a file may take it before ours is written, which the writer then refuses.
std::string freeFileName(const std::string& wanted, int lastNumber);

// What stands in the way of creating a new file at `path` (it exists, its name is too long, a folder on
// the way is missing or loops, its folder cannot be written), in the words of describeFileError; empty
// when nothing does.
std::string newFileProblem(const std::string& path);

// What stands in the way of creating files in `folder` (no permission, a read-only file system), found by
// creating one that never gets a name; empty when nothing does.
std::string folderWriteProblem(const std::string& folder);

// A description of a failed file operation on `path` from its errno value: what the user can act on
// (a missing folder, no permission, a full disk) rather than the bare system text.
std::string describeFileError(int error, const std::string& path, bool creating);
