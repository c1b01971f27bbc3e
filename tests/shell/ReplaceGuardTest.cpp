// SPDX-License-Identifier: MIT
// Nothing unlogged is lost without a question; the status area, Open Recent and Restore Last Setup.
#include "ChartResultControl.h"
#include "JitterSetupControl.h"
#include "MainWindow.h"
#include "ShellFakes.h"
#include "StatusArea.h"
#include "TempDir.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Answer = Dialogs::ReplaceChoice;
using Replacing = Dialogs::Replacing;
// The log each replacing action reads; the test tells whether a replacement happened by comparing
// the shown log file with this path.
const std::string kExample = QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt";

// A stored run naming the example log, so opening it also makes the shown log file kExample.
const StoredRun kStored{kExample, {}, {}, {}, false, false};
// Members are built in declaration order: the fakes first, then the window that takes their
// services, then the lockstep over that window.
struct Window {
    ShellFixtureServices f;
    MainWindow window{f.services};
    InLockstep lockstep{window};
    const SessionSnapshot& shown() { return window.host().shown(); }
    QAction* action(const char* name) { return window.findChild<QAction*>(QString::fromLatin1(name)); }
    void click(QWidget* page, const char* name) { page->findChild<QPushButton*>(name)->click(); }
    // Triggering Run only arms the run timer; the whole run then happens inside fire(), before
    // this returns.
    void run() { action("RunAction")->trigger(), f.runTimer.fire(); }
    // Esc once the bathtub page raised `signal` for the `nth` time in the run.
    template <typename Signal> void stopAt(Signal signal, int nth) {
        // The connection lives as long as the page, so `count` keeps counting past `nth` and never
        // stops a run twice; signals raised outside a run are not counted.
        QObject::connect(window.bathtubPage(), signal, window.bathtubPage(),
                         [this, nth, count = 0]() mutable {
                             if (shown().runActive() && ++count == nth)
                                 action("StopAction")->trigger();
                         });
    }
};

enum class Moment { BeforeFirstPoint, LeftEdge, RightEdge, AfterTheFit, Finished }; // of the run's stop
constexpr auto kLogCancelled = static_cast<Answer>(99); // "Log To File", then the save dialog cancelled

class ReplaceGuardTest : public ::testing::TestWithParam<std::tuple<Moment, Replacing, Answer>> {};

TEST_P(ReplaceGuardTest, UnloggedPointsAreReplacedOnlyAfterTheQuestion) {
    const auto [moment, action, answer] = GetParam();
    Window w;
    TempDir dir;
    w.click(w.window.setupPage(), "BERTConnectionButton");
    // The first one-second wait comes during the alignment; askFrontEnd makes the Stop on the
    // window's thread, and stopRequested keeps it to one Stop.
    if (moment == Moment::BeforeFirstPoint) // the alignment polls once a second
        w.f.wall.onWait = [&](int ms) {
            if (ms == 1000 && !w.shown().stopRequested)
                w.window.host().askFrontEnd([&] { w.action("StopAction")->trigger(); });
        };
    if (moment == Moment::LeftEdge || moment == Moment::RightEdge)
        w.stopAt(&ChartResultControl::DataReady, moment == Moment::LeftEdge ? 2 : 12);
    if (moment == Moment::AfterTheFit)
        w.stopAt(&ChartResultControl::CalculationsDone, 1);
    w.run();
    // Every moment but the first leaves measured points that no log holds yet.
    const bool unlogged = moment != Moment::BeforeFirstPoint;
    const MeasurementRecord before = w.shown().state.record;
    const std::string log = dir.file("kept.txt");
    // Answers are taken in order: the save dialog's file first, when a log is asked for, then the
    // file to read.
    w.f.dialogs.closeChoice = answer == kLogCancelled ? Answer::LogFirst : answer;
    if (unlogged && (answer == Answer::LogFirst || answer == kLogCancelled))
        w.f.dialogs.fileAnswers.push_back(answer == kLogCancelled ? std::nullopt : std::optional(log));
    w.f.dialogs.fileAnswers.push_back(kExample);
    // Asked at the click, before anything changed: no run armed, the points still shown.
    w.f.dialogs.onQuestion = [&] { EXPECT_FALSE(w.f.runTimer.armed || w.shown().logFile == kExample); };
    if (action == Replacing::Running || action == Replacing::ReadingAFile)
        w.action(action == Replacing::Running ? "RunAction" : "ReadFromFileAction")->trigger();
    else if (action == Replacing::OpeningAStoredRun)
        w.window.openStoredRun(kStored);
    else
        w.window.openRecentFile(kExample);
    // Closing stands for Open Recent, which asks the question a read asks.
    const Replacing asked = action == Replacing::Closing ? Replacing::ReadingAFile : action;
    // With no unlogged points, no question is asked at all.
    EXPECT_EQ(w.f.dialogs.questions, unlogged ? std::vector{asked} : std::vector<Replacing>{});
    // Only Cancel, or a cancelled save dialog, holds the action back.
    const bool goesOn = !unlogged || answer == Answer::LogFirst || answer == Answer::Discard;
    EXPECT_EQ(w.f.runTimer.armed, goesOn && action == Replacing::Running);
    EXPECT_EQ(w.shown().logFile == kExample, goesOn && action != Replacing::Running);
    // A held-back action leaves the points unlogged and the right-edge count as it was before the
    // question.
    EXPECT_TRUE(goesOn ||
                (w.shown().unlogged && w.shown().state.record.rightPointCount == before.rightPointCount));
    EXPECT_EQ(std::filesystem::exists(log), unlogged && answer == Answer::LogFirst);
}

// Five moments, four actions and four answers give 80 cases.
INSTANTIATE_TEST_SUITE_P(
    MomentsActionsAnswers, ReplaceGuardTest,
    ::testing::Combine(::testing::Values(Moment::BeforeFirstPoint, Moment::LeftEdge, Moment::RightEdge,
                                         Moment::AfterTheFit, Moment::Finished),
                       // The last stands for Open Recent, which asks as a read does.
                       ::testing::Values(Replacing::Running, Replacing::ReadingAFile,
                                         Replacing::OpeningAStoredRun, Replacing::Closing),
                       ::testing::Values(Answer::LogFirst, kLogCancelled, Answer::Discard, Answer::Cancel)));

// The status area's texts, those hidden left out.
std::string status(MainWindow& window) {
    // Labels hidden in the status area are skipped; the shown texts are joined with '|', so an
    // empty label still adds a separator.
    QStringList shown;
    for (QLabel* label : window.statusArea()->findChildren<QLabel*>())
        if (label->isVisibleTo(window.statusArea()))
            shown << label->text();
    return shown.join(QLatin1Char('|')).toStdString();
}

TEST(StatusAreaTest, NamesWhatIsShownMarksItUnloggedAndConfirmsPrints) {
    Window w;
    TempDir dir;
    w.window.show();
    w.click(w.window.setupPage(), "BERTConnectionButton");
    w.run();
    EXPECT_EQ(status(w.window), "|Measured run|not logged");
    // A label narrower than its size hint would cut its text.
    for (QLabel* label : w.window.statusArea()->findChildren<QLabel*>()) // the corner follows its texts
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    w.f.dialogs.fileAnswers.push_back(dir.file("run.txt"));
    w.click(w.window.bathtubPage(), "LogButton");
    w.f.dialogs.pdfPath = dir.file("report.pdf");
    w.click(w.window.bathtubPage(), "ReportButton");
    EXPECT_EQ(status(w.window), "09:05:07 printed the report|File: run.txt");
    w.window.openStoredRun(kStored);
    EXPECT_EQ(status(w.window), "09:05:07 printed the report|Stored run: eye-10G-rj2ps-dj15ps.txt");
    // The same log read as a file is a file, not the stored run.
    w.window.openLogFile(kExample);
    EXPECT_EQ(status(w.window), "09:05:07 printed the report|File: eye-10G-rj2ps-dj15ps.txt");
}

// Open Recent keeps the last eight files, the most recent first; nothing is read at start, and the last
// run's setup and connection come back only when asked for; neither during a run. Reset asks first.
TEST(FileMenuTest, OpenRecentAndRestoreLastSetup) {
    Window first;
    TempDir dir;
    // Nine different names are added, then "3" again: "0" falls off at eight entries, and "3"
    // moves to the front, leaving "1" last.
    for (const char* name : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "3"})
        addRecentFile(first.f.settings, dir.file(name));
    const std::vector<std::string> kept = recentFiles(first.f.settings);
    EXPECT_TRUE(kept.size() == 8 && kept.front() == dir.file("3") && kept.back() == dir.file("1"));
    // The temporary folder holds no file "3": opening it says so and drops it from the list.
    first.window.openRecentFile(dir.file("3"));
    EXPECT_EQ(first.f.messenger.texts().back(),
              dir.file("3") + " is no longer there: it was taken off Open Recent.");
    first.window.openLogFile(kExample);
    EXPECT_EQ(first.window.recentMenu()->actions().front()->text(), "&1 eye-10G-rj2ps-dj15ps.txt");
    first.f.dialogs.connection = {QStringLiteral("18"), QStringLiteral("QX318-GPIB"), {}};
    first.click(first.window.setupPage(), "BERTConnectionButton");
    first.window.setupPage()->findChild<QComboBox*>("LowerLimitComboBox")->setCurrentText("1.0e-7");
    first.window.setupPage()->findChild<QLineEdit*>("MaxTimeTextBox")->setText("7200");
    // While the run is armed, neither Open Recent nor Restore Last Setup can replace the setup.
    first.action("RunAction")->trigger();
    EXPECT_FALSE(first.window.recentMenu()->isEnabled() ||
                 first.action("RestoreLastSetupAction")->isEnabled());
    first.f.runTimer.fire();
    Window second;
    // The second window starts from a copy of the first one's saved settings, as a later start of
    // the program would.
    second.f.settings.values = first.f.settings.values;
    auto* lower = second.window.setupPage()->findChild<QComboBox*>("LowerLimitComboBox");
    second.click(second.window.setupPage(), "RestoreSetupButton");
    EXPECT_EQ(lower->currentText(), "1.0e-7");
    EXPECT_EQ(second.window.setupPage()->findChild<QLineEdit*>("MaxTimeTextBox")->text(), "7200");
    const ConnectionState& connected = second.shown().state.connection;
    EXPECT_TRUE(connected.bertConnectionType == "QX318-GPIB" && connected.gpibAddress == 18);
    // Reset asks first: a "no" keeps the restored limit, a "yes" brings back the default 1.0e-8.
    for (const bool yes : {false, true}) {
        second.f.dialogs.confirmAnswer = yes;
        second.click(second.window.setupPage(), "ResetButton");
        EXPECT_EQ(lower->currentText(), yes ? "1.0e-8" : "1.0e-7");
    }
}

} // namespace
