// SPDX-License-Identifier: MIT
// Starts the plotting program: posix_spawn with an argument vector, never a shell; the plot's data on
// standard input from an anonymous memory file; its standard error read until it ends or time runs out.
#include "PlotProgram.h"

#include "ExecutableFolder.h"
#include "FigurePlotJson.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Closes its file descriptor when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

std::string systemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// An anonymous file holding `text`, read from its start: the child's standard input, which it reads at
// its own pace, so that neither side waits for the other to drain a pipe.
int inputHolding(const std::string& text) {
    const int fd = ::memfd_create("quindle-plot-data", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// Reads `fd` to its end into `text`; false when the deadline came first.
bool readUntilEnd(int fd, std::string& text, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && Clock::now() >= deadline)
            return false;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// The child's status once it ended; none when the deadline came first.
std::optional<int> waitUntil(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (Clock::now() >= deadline)
            return std::nullopt;
        ::poll(nullptr, 0, std::min(millisecondsUntil(deadline), 10));
    }
}

std::string programName(const std::string& program) {
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

} // namespace

std::string plotProgramBeside() {
    const std::string folder = executableFolder();
    return folder.empty() ? std::string(kPlotProgramName) : folder + "/" + kPlotProgramName;
}

std::string drawWithPlotProgram(const FigurePlotData& plot, const std::string& path,
                                const std::string& program, std::chrono::milliseconds limit,
                                std::ostream& notices) {
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "Cannot draw the plot: the plotting program " + program + " is missing";
    const Fd input(inputHolding(figurePlotJson(plot)));
    if (input.get() < 0)
        return systemError("Cannot hand the plot to " + program, errno);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return systemError("Cannot start " + program, errno);
    Fd errRead(pipeFds[0]), errWrite(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    std::vector<std::string> args = {program, "--", path};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return systemError("Cannot start " + program, spawned);
    errWrite.reset(); // the child's copy alone keeps the pipe open, so that its end is the child's

    const Clock::time_point deadline = Clock::now() + limit;
    std::string said;
    std::optional<int> status;
    if (readUntilEnd(errRead.get(), said, deadline))
        status = waitUntil(pid, deadline);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    while (!said.empty() && said.back() == '\n')
        said.pop_back();
    // A program that failed gives its reason in its last line; whatever else it said is a notice.
    const bool exited = status && WIFEXITED(*status);
    const bool failed = exited && WEXITSTATUS(*status) != 0;
    const size_t lastLine = failed ? said.rfind('\n') : said.size();
    if (lastLine != std::string::npos && lastLine > 0)
        notices << said.substr(0, lastLine) << '\n';
    const std::string name = programName(program);
    if (!status)
        return name + " did not finish the plot within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
    if (WIFSIGNALED(*status))
        return name + " ended on signal " + std::to_string(WTERMSIG(*status)) + " (" +
               strsignal(WTERMSIG(*status)) + ")";
    if (!failed)
        return {};
    const std::string reason = lastLine == std::string::npos ? said : said.substr(lastLine + 1);
    return reason.empty() ? name + " failed with exit status " + std::to_string(WEXITSTATUS(*status))
                          : reason;
}
