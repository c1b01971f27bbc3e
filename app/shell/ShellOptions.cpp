// SPDX-License-Identifier: MIT
// The desktop program's command line.
#include "ShellOptions.h"

#include "SimSpeed.h"

#include <QCommandLineParser>
#include <QRegularExpression>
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

// Qt's own options, which QApplication takes out of the arguments when it starts. Declared here so that
// the arguments can be read before Qt starts, and passed over: they stay in argv for QApplication.
const struct {
    // The option's name without its dashes, as Qt spells it.
    const char* name;
    // Whether the option takes the next argument as its value; the parser must consume it so that
    // it is not read as a LOGFILE.
    bool hasValue;
} kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},        {"qwindowtitle", true},  {"session", true},
    {"style", true},           {"stylesheet", true},         {"display", true},       {"geometry", true},
    {"qmljsdebugger", true},   {"reverse", false},           {"widgetcount", false},  {"nograb", false},
    {"dograb", false}};

// The argument that gave option `name`, as it was typed (for a message).
QString typed(const QStringList& arguments, const QString& name) {
    // Index 0 is the program name. Anything after "--" is positional, so the search stops there.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString a = arguments[i];
        if (a == QLatin1String("--"))
            break;
        // Drops any "=value" and one or two leading dashes before comparing, so "--bsu=sim"
        // matches the name "bsu".
        if (a.section(QLatin1Char('='), 0, 0).remove(QRegularExpression(QStringLiteral("^--?"))) == name)
            return a;
    }
    // When no argument matches the name, it is shown with one dash.
    return QStringLiteral("-") + name;
}

} // namespace

ShellOptions parseShellOptions(const QStringList& arguments) {
    ShellOptions o;
    QCommandLineParser parser;
    // "-platform offscreen" as Qt takes it: one dash, a word.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Accepted both as "-h" and as "--help".
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    // Each value option has no description of its own; the value name is what a help listing would
    // show.
    const QCommandLineOption bus(QStringLiteral("bus"), QString(), QStringLiteral("sim|visa|visa=LIBRARY"));
    const QCommandLineOption bench(QStringLiteral("bench"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption simSpeed(QStringLiteral("sim-speed"), QString(), QStringLiteral("X|max"));
    const QCommandLineOption overlay(QStringLiteral("overlay"), QString(), QStringLiteral("OTHER"));
    parser.addOptions({help, version, bus, bench, simSpeed, overlay});
    // Names of the options that need a value, kept only to word the "needs a value" error.
    QStringList valueOptions = {bus.names().front(), bench.names().front(), simSpeed.names().front(),
                                overlay.names().front()};
    // Qt's options are registered hidden so the parser accepts them instead of calling them
    // unknown. Those with a value also consume it, so that in "-platform offscreen" the word
    // "offscreen" is not taken as a LOGFILE.
    for (const auto& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        if (qt.hasValue) {
            option.setValueName(QStringLiteral("VALUE"));
            valueOptions << option.names().front();
        }
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // parse, unlike process, neither prints nor exits; a failure is turned into o.error below.
    const bool parsed = parser.parse(arguments);
    // Asked for help or the version, the program gives it whatever else is wrong.
    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    // Errors are checked in this order: an unknown option first, then a value option left last
    // with nothing after it, then the parser's own text. For example, "quindle --bench" gives
    // "--bench needs a value".
    if (!parsed) {
        const QStringList unknown = parser.unknownOptionNames();
        // With only the program name there is no last argument to test.
        const QString last = arguments.size() > 1 ? arguments.back() : QString();
        const QString lastName = QString(last).remove(QRegularExpression(QStringLiteral("^--?")));
        if (!unknown.isEmpty())
            o.error = "unknown option " + typed(arguments, unknown.front()).toStdString();
        else if (last.startsWith(QLatin1Char('-')) && valueOptions.contains(lastName))
            o.error = last.toStdString() + " needs a value";
        else
            o.error = parser.errorText().toStdString();
        // Returns with the defaults in every other field; help and version have already been read.
        return o;
    }
    // The last one given counts, as the options are read left to right.
    const auto value = [&parser](const QCommandLineOption& option, std::string& into) {
        if (parser.isSet(option))
            into = parser.values(option).back().toStdString();
    };
    value(bus, o.bus);
    value(bench, o.benchFile);
    value(overlay, o.overlayFile);
    // simSpeedGiven is set even when the value cannot be read, and the exception's message becomes
    // the usage error. For "max", simSpeed holds none.
    if (parser.isSet(simSpeed)) {
        o.simSpeedGiven = true;
        try {
            o.simSpeed = parseSimSpeed(parser.values(simSpeed).back().toStdString());
        } catch (const std::invalid_argument& e) {
            o.error = e.what();
        }
    }
    const QStringList files = parser.positionalArguments();
    // A second LOGFILE is an error only if no earlier error stands. With an earlier error and two
    // files, neither file is kept.
    if (o.error.empty() && files.size() > 1)
        o.error = "only one LOGFILE can be opened";
    else if (files.size() == 1)
        o.logFile = files.front().toStdString();
    // An overlay needs something to be drawn over.
    if (o.error.empty() && !o.overlayFile.empty() && o.logFile.empty())
        o.error = "--overlay goes with a LOGFILE";
    return o;
}

// A given speed wins even when it is none ("max"), so "--bus sim --sim-speed max" runs unpaced.
// Without one, "sim" gets 1.0 and any other bus, "visa=..." included, gets none.
std::optional<double> busPace(const ShellOptions& o) {
    if (o.simSpeedGiven)
        return o.simSpeed;
    return o.bus == "sim" ? std::optional<double>(1.0) : std::nullopt;
}
