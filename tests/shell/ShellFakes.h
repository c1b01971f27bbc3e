// SPDX-License-Identifier: MIT
// The window's services for tests: scripted file dialogs, a printer dialog that prints to a PDF file,
// a help viewer and an About box that only record, and a whole set of services on the simulated bench.
#pragma once

#include "BertConnectionDialog.h"
#include "Bus.h"
#include "Dialogs.h"
#include "ManualTimer.h"
#include "Messenger.h"
#include "ShellServices.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScriptedDialogs : public Dialogs {
public:
    // Answers of the file dialogs, in order; none stands for a cancel.
    std::deque<std::optional<std::string>> fileAnswers;
    // Where the printer dialog sends the print; empty cancels it.
    std::string pdfPath;
    std::vector<std::string> proposedNames;
    int printerDialogs = 0;
    int aboutBoxes = 0;
    QPageLayout::Orientation orientationOffered = QPageLayout::Portrait;

    std::vector<SavedFile> savedKinds;
    std::optional<std::string> saveFileName(QWidget*, const std::string& proposedName,
                                            SavedFile kind) override {
        proposedNames.push_back(proposedName);
        savedKinds.push_back(kind);
        return next();
    }
    std::optional<std::string> openFileName(QWidget*) override { return next(); }
    // Called while the printer dialog shows, to look at the window as it will print.
    std::function<void()> onPrinterDialog;
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        ++printerDialogs;
        if (onPrinterDialog)
            onPrinterDialog();
        orientationOffered = printer.pageLayout().orientation();
        if (pdfPath.empty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdfPath));
        return true;
    }
    void showAbout(QWidget*) override { ++aboutBoxes; }

    // What the user does in the connection dialog: the address typed and the entry chosen, then
    // "Connect"; none cancels.
    struct Connection {
        QString address = QStringLiteral("17");
        QString key = QStringLiteral("QX460-GPIB");
        std::optional<std::string> modelFile; // read with "Model File..." first
    };
    std::optional<Connection> connection = Connection{};
    int connectionDialogs = 0;
    // Shows what the dialog refuses.
    Messenger* messenger = nullptr;
    void showConnectionDialog(QWidget*, SessionHost& session) override {
        ++connectionDialogs;
        const std::optional<std::string> modelFile = connection ? connection->modelFile : std::nullopt;
        BertConnectionDialog dialog(
            session, *messenger, nullptr, [] { return std::vector<DiscoveredInstrument>(); },
            [modelFile](QWidget*) { return modelFile; }, {});
        if (!connection)
            return;
        if (modelFile)
            dialog.modelFileClicked();
        dialog.addressBox()->setText(connection->address);
        dialog.connectionBox()->setCurrentText(connection->key);
        dialog.connectClicked();
    }

    // The answer to every question about unlogged points, and what each question asked about.
    ReplaceChoice closeChoice = ReplaceChoice::Discard;
    int closeQuestions = 0;
    std::vector<Replacing> questions;
    std::vector<bool> askedAboutAStoppedRun; // the wording of each close question: a run stopped for it
    std::function<void()> onQuestion;        // called as a question is asked, to look at the window then
    ReplaceChoice askBeforeReplacing(QWidget*, Replacing what) override {
        ++closeQuestions;
        questions.push_back(what);
        if (what == Replacing::Closing || what == Replacing::ClosingStoppedRun)
            askedAboutAStoppedRun.push_back(what == Replacing::ClosingStoppedRun);
        if (onQuestion)
            onQuestion();
        return closeChoice;
    }
    bool confirmAnswer = true; // to every confirmation
    bool confirm(QWidget*, const std::string&, const std::string&) override { return confirmAnswer; }

private:
    std::optional<std::string> next() {
        if (fileAnswers.empty())
            return std::nullopt;
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

// A window whose session runs in lockstep with the test (SessionHost::setLockstep).
struct InLockstep {
    template <typename Window> explicit InLockstep(Window& window) { window.host().setLockstep(true); }
};

class RecordingHelp : public HelpViewer {
public:
    std::vector<int> contexts;
    void showHelp(int context) override { contexts.push_back(context); }
};

// The wall clock of a bench paced at one virtual second per second, that waits for nothing: a test acts
// during an instrument's wait, as a click taken then would be.
class HookedWall : public Sleeper {
public:
    std::function<void(int ms)> onWait;
    void sleepMs(int ms) override {
        if (onWait)
            onWait(ms);
    }
};

// Settings kept in memory for one test.
class MemorySettings : public ShellSettings {
public:
    std::map<std::string, std::string> values;
    std::string value(const std::string& key) const override {
        const auto at = values.find(key);
        return at == values.end() ? std::string() : at->second;
    }
    void setValue(const std::string& key, const std::string& value) override { values[key] = value; }
};

// Everything a window needs, on the default simulated bench with virtual time, and a fixed clock.
struct ShellFixtureServices {
    HookedWall wall;
    Bus bus{"sim", "", 1.0, &wall};
    KelvaneLibrary kelvane;
    RecordingMessenger messenger;
    ScriptedDialogs dialogs = withMessenger(messenger);
    RecordingHelp help;
    FixedClock clock{LocalDateTime{2026, 12, 8, 9, 5, 7}};
    ManualTimer runTimer;
    MemorySettings settings;
    ShellServices services{
        {kelvane, messenger, InstrumentServices{bus.visa(), bus.sleeper(), bus.stopwatch(), runTimer}},
        messenger,
        dialogs,
        help,
        clock,
        settings};

private:
    static ScriptedDialogs withMessenger(Messenger& messenger) {
        ScriptedDialogs dialogs;
        dialogs.messenger = &messenger;
        return dialogs;
    }
};
