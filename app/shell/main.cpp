// SPDX-License-Identifier: MIT
// quindle: the desktop program.
#include "AppIcon.h"
#include "Bus.h"
#include "HelpWindow.h"
#include "MainWindow.h"
#include "QtServices.h"
#include "ShellOptions.h"

#include <QApplication>
#include <QIcon>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace {

// Says what the options ask for before a window: the help, the version, or a usage error. Returns the
// exit status when the program is to end there.
std::optional<int> answerBeforeWindow(const ShellOptions& options) {
    if (options.help) {
        std::fputs(shellUsage().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (options.version) {
        std::printf("Quindle %s\n", kQuindleVersion);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "quindle: %s\n%s", options.error.c_str(), shellUsage().c_str());
        return 2;
    }
    return std::nullopt;
}

// Whether Qt has somewhere to open the window: a display, or a platform named on the command line or in
// the environment. Without one Qt would abort the program.
bool hasPlatform(const QStringList& raw) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    for (const QString& argument : raw)
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform") ||
            argument.startsWith(QLatin1String("-platform=")) ||
            argument.startsWith(QLatin1String("--platform=")))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // A LAN instrument that drops its connection fails the exchange, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Read before Qt starts, which needs a display: the help, the version and a usage error need none.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const ShellOptions options = parseShellOptions(raw);
    if (const std::optional<int> status = answerBeforeWindow(options))
        return *status;
    // The bus too: an unknown bus or a bench file that cannot be read is a usage error, display or not.
    // Instruments wait on the session's own thread, so a plain sleep there keeps the window painting.
    std::unique_ptr<Bus> bus;
    try {
        bus = std::make_unique<Bus>(options.bus, options.benchFile, busPace(options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quindle: %s\n", e.what());
        return 2;
    }

    if (!hasPlatform(raw)) {
        std::fputs("quindle: no display to open the window on (DISPLAY is not set); quindle-cli measures and "
                   "analyses without one\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quindle"));
    QApplication::setApplicationName(QStringLiteral("Quindle"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quindle"));
    QApplication::setWindowIcon(QIcon(quindleIcon(64)));
    QApplication::setDesktopFileName(QStringLiteral("quindle"));

    KelvaneLibrary kelvane;
    QtMessenger messenger;
    QtDialogs dialogs(messenger);
    HelpWindow help;
    // The help window stays open beside the main window, but closing the main window ends the program.
    help.setAttribute(Qt::WA_QuitOnClose, false);
    SystemClock clock;
    QtOneShotTimer runTimer;
    QtShellSettings settings;
    ShellServices services{
        {kelvane, messenger, InstrumentServices{bus->visa(), bus->sleeper(), bus->stopwatch(), runTimer}},
        messenger,
        dialogs,
        help,
        clock,
        settings};
    // The window's session, whose drivers use the bus and the messenger until they close, goes first.
    MainWindow window(services);
    window.storeRecorder().setBusName(options.bus);
    // The results store is remembered between sessions; without one, Log To File only logs.
    window.setResultsStore(settings.value("resultsStore"));
    QObject::connect(&window, &MainWindow::ResultsStoreChanged, &window, [&settings](const QString& store) {
        settings.setValue("resultsStore", store.toStdString());
    });
    messenger.setParent(&window);
    window.show();
    if (!options.logFile.empty())
        window.openLogFile(options.logFile);
    if (!options.overlayFile.empty())
        window.openOverlay(options.overlayFile);
    const int status = QApplication::exec();
    return status;
}
