// SPDX-License-Identifier: MIT
// The desktop program's command line.
#include "ShellOptions.h"

#include "SimSpeed.h"

#include <stdexcept>

std::string shellUsage() {
    return "usage: quindle [--bus sim|visa|visa=LIBRARY] [--bench FILE] [--sim-speed X|max] [LOGFILE]\n"
           "               [--overlay OTHER]\n"
           "       quindle --help | --version\n"
           "  --bus sim        the simulated bench (the default): a QX460 at GPIB address 17, a QX318 at 18\n"
           "                   and a QX316 at 19\n"
           "  --bus visa       the VISA library installed by the instrument vendor; visa=LIBRARY names one\n"
           "  --bench FILE     other simulated instruments and eyes\n"
           "  --sim-speed X    seconds of simulated time per second (default 1: a default run takes about\n"
           "                   20 s); max runs the bench as fast as it can\n"
           "  LOGFILE          a measurement log to open, as Read From File does\n"
           "  --overlay OTHER  another log drawn over it for comparison\n";
}

namespace {

// Qt's own options, which it takes out of the arguments when it starts: with a value, and without.
bool isQtOptionWithValue(const QString& a) {
    static const QStringList names = {
        "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
        "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
        "-style",           "-stylesheet",         "-display",       "-geometry"};
    return names.contains(a);
}

bool isQtOptionAlone(const QString& a) {
    static const QStringList names = {"-reverse", "-widgetcount", "-nograb", "-dograb"};
    return names.contains(a) || a.startsWith(QLatin1String("-qmljsdebugger=")) ||
           a.startsWith(QLatin1String("-style=")) || a.startsWith(QLatin1String("-stylesheet="));
}

} // namespace

ShellOptions parseShellOptions(const QStringList& arguments) {
    ShellOptions o;
    for (qsizetype i = 1; i < arguments.size() && o.error.empty(); ++i) {
        const QString& a = arguments[i];
        const auto value = [&](const char* option) -> std::string {
            const QString prefix = QString::fromLatin1(option) + QLatin1Char('=');
            if (a.startsWith(prefix))
                return a.mid(prefix.size()).toStdString();
            if (i + 1 >= arguments.size()) {
                o.error = std::string(option) + " needs a value";
                return {};
            }
            return arguments[++i].toStdString();
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else if (a == QLatin1String("--bus") || a.startsWith(QLatin1String("--bus="))) {
            o.bus = value("--bus");
        } else if (a == QLatin1String("--overlay") || a.startsWith(QLatin1String("--overlay="))) {
            o.overlayFile = value("--overlay");
        } else if (a == QLatin1String("--bench") || a.startsWith(QLatin1String("--bench="))) {
            o.benchFile = value("--bench");
        } else if (a == QLatin1String("--sim-speed") || a.startsWith(QLatin1String("--sim-speed="))) {
            o.simSpeedGiven = true;
            try {
                o.simSpeed = parseSimSpeed(value("--sim-speed"));
            } catch (const std::invalid_argument& e) {
                o.error = e.what();
            }
        } else if (isQtOptionWithValue(a)) {
            ++i; // Qt's, with its value: read before Qt starts, they are passed over
        } else if (isQtOptionAlone(a)) {
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            o.error = "unknown option " + a.toStdString();
        } else if (!o.logFile.empty()) {
            o.error = "only one LOGFILE can be opened";
        } else {
            o.logFile = a.toStdString();
        }
    }
    if (o.error.empty() && !o.overlayFile.empty() && o.logFile.empty())
        o.error = "--overlay goes with a LOGFILE";
    return o;
}

std::optional<double> busPace(const ShellOptions& o) {
    if (o.simSpeedGiven)
        return o.simSpeed;
    return o.bus == "sim" ? std::optional<double>(1.0) : std::nullopt;
}
