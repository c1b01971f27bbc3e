// SPDX-License-Identifier: MIT
// The desktop program's command line:
// quindle [--bus sim|visa|visa=LIB] [--bench FILE] [--sim-speed X|max] [LOGFILE [--overlay OTHER]].
#pragma once

#include <QStringList>
#include <optional>
#include <string>

struct ShellOptions {
    std::string bus = "sim";
    std::string benchFile;
    // "--sim-speed": virtual seconds of the simulated bench per wall second, none for "max".
    std::optional<double> simSpeed;
    bool simSpeedGiven = false;
    std::string logFile;     // opened as "Read From File" does, when given
    std::string overlayFile; // drawn over it for comparison, when given
    std::string error;       // a usage error, to be shown before anything opens
    bool help = false;
    bool version = false;
};

// The version the program gives, in its About box and for "--version".
inline constexpr const char* kQuindleVersion = "A.01.04";

// Reads the arguments (the program name first), passing over Qt's own options ("-platform offscreen"):
// they can be read before Qt starts, so that --help, --version and usage errors need no display.
ShellOptions parseShellOptions(const QStringList& arguments);

// The pace of the bus: as asked, or for the simulated bench by default one virtual second per wall
// second, so that a person can watch a run; none (unpaced) for a real instrument.
std::optional<double> busPace(const ShellOptions& options);

// The usage text.
std::string shellUsage();
