// SPDX-License-Identifier: MIT
// The folder of the running program.
#include "ExecutableFolder.h"

#include <limits.h>
#include <unistd.h>

std::string executableFolder() {
    char path[PATH_MAX];
    // readlink does not add a terminator, so the returned length builds the string.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    // A path with no slash gives empty text.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}
