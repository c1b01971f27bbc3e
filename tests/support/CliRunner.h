// SPDX-License-Identifier: MIT
// Runs quindle-cli as a user would, in a test's own folder, and collects its exit status and output.
#pragma once

#include "TempDir.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Starts `quindle-cli ARGS` in `folder` with its standard error, and its standard output too unless
// `outFile` names a file for it, into a pipe; its process id and the pipe's reading end.
inline std::pair<pid_t, int> startCli(const std::vector<std::string>& args, const std::string& folder,
                                      const std::string& outFile = {}) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        if (outFile.empty())
            ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        if ((!outFile.empty() && ::freopen(outFile.c_str(), "w", stdout) == nullptr) ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(QUINDLE_CLI)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(QUINDLE_CLI, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

struct CliRun {
    int status = -1; // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

class CliTest : public testing::Test {
protected:
    TempDir dir;

    // Runs `quindle-cli ARGS` through the shell, in the test's own folder, so that whatever the program
    // writes by default (a time-stamped log, a store) goes where the test removes it.
    CliRun cli(const std::string& args) {
        const std::string out = dir.file("stdout"), err = dir.file("stderr");
        const std::string command = "cd '" + dir.file("") + "' && " + std::string(QUINDLE_CLI) + " " + args +
                                    " >" + out + " 2>" + err;
        const int raw = std::system(command.c_str());
        CliRun r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(out);
        r.err = readFile(err);
        return r;
    }

    // Runs `quindle-cli ARGS` in `folder`, handing each line of its standard error to `onLine` as it
    // comes, with the program's process id, so that the test can act on what the program says.
    CliRun cliWatching(const std::vector<std::string>& args, const std::string& folder,
                       const std::function<void(const std::string& line, pid_t pid)>& onLine) {
        const auto [pid, from] = startCli(args, folder, dir.file("stdout"));
        if (pid < 0)
            return {};
        CliRun r;
        std::string line;
        char c;
        while (::read(from, &c, 1) == 1) {
            r.err += c;
            if (c != '\n') {
                line += c;
                continue;
            }
            onLine(line, pid);
            line.clear();
        }
        ::close(from);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(dir.file("stdout"));
        return r;
    }
};
