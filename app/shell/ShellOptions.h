// SPDX-License-Identifier: MIT
// The desktop program's command line: quindle [--bus sim|visa|visa=LIB] [--bench FILE] [LOGFILE].
#pragma once

#include <QStringList>
#include <string>

struct ShellOptions {
    std::string bus = "sim";
    std::string benchFile;
    std::string logFile; // opened as "Read From File" does, when given
    std::string error;   // a usage error, to be shown before anything opens
    bool help = false;
};

// Reads the arguments (the program name first).
ShellOptions parseShellOptions(const QStringList& arguments);

// The usage text.
std::string shellUsage();
