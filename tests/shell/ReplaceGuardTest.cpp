// SPDX-License-Identifier: MIT
// Nothing unlogged is lost without a question: runs stopped at several moments, then replaced by Run, a
// read, Open Recent or a stored run, with each answer. And what the window keeps around files: the status
// area, Open Recent, Restore Last Setup, and the confirmation of Reset To Default.
#include "ChartResultControl.h"
#include "JitterSetupControl.h"
#include "MainWindow.h"
#include "ShellFakes.h"
#include "StatusArea.h"
#include "TempDir.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Answer = Dialogs::ReplaceChoice;
using Replacing = Dialogs::Replacing;
const std::string kExample = QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt";

StoredRun stored() {
    StoredRun run;
    run.logPath = kExample;
    return run;
}

struct Window {
    ShellFixtureServices f;
    MainWindow window{f.services};
    InLockstep lockstep{window};
    const SessionSnapshot& shown() { return window.host().shown(); }
    QAction* action(const char* name) { return window.findChild<QAction*>(QString::fromLatin1(name)); }
    void click(QWidget* page, const char* name) { page->findChild<QPushButton*>(name)->click(); }
    void run() {
        action("RunAction")->trigger();
        f.runTimer.fire();
    }
    // Esc once the bathtub page raised `signal` for the `nth` time in the run.
    template <typename Signal> void stopAt(Signal signal, int nth) {
        QObject::connect(window.bathtubPage(), signal, window.bathtubPage(),
                         [this, nth, count = 0]() mutable {
                             if (shown().runActive() && ++count == nth)
                                 action("StopAction")->trigger();
                         });
    }
};

// Where the run was stopped: before its first point (the alignment), on the left edge, on the right edge,
// after its fit, or not at all.
enum class Moment { BeforeFirstPoint, LeftEdge, RightEdge, AfterTheFit, Finished };
// The answer "Log To File" with its save dialog cancelled.
constexpr auto kLogCancelled = static_cast<Answer>(99);

class ReplaceGuardTest : public ::testing::TestWithParam<std::tuple<Moment, Replacing, Answer>> {};

TEST_P(ReplaceGuardTest, UnloggedPointsAreReplacedOnlyAfterTheQuestion) {
    const auto [moment, action, answer] = GetParam();
    Window w;
    TempDir dir;
    w.click(w.window.setupPage(), "BERTConnectionButton");
    if (moment == Moment::BeforeFirstPoint)
        w.f.wall.onWait = [&](int ms) {
            if (ms == 1000 && !w.shown().stopRequested)
                w.window.host().askFrontEnd([&] { w.action("StopAction")->trigger(); });
        };
    if (moment == Moment::LeftEdge || moment == Moment::RightEdge)
        w.stopAt(&ChartResultControl::DataReady, moment == Moment::LeftEdge ? 2 : 12);
    if (moment == Moment::AfterTheFit)
        w.stopAt(&ChartResultControl::CalculationsDone, 1);
    w.run();
    w.f.wall.onWait = {};
    const bool unlogged = moment != Moment::BeforeFirstPoint;
    ASSERT_EQ(w.shown().unlogged, unlogged);
    const MeasurementRecord before = w.shown().state.record;

    const std::string log = dir.file("kept.txt");
    w.f.dialogs.closeChoice = answer == kLogCancelled ? Answer::LogFirst : answer;
    if (unlogged && (answer == Answer::LogFirst || answer == kLogCancelled))
        w.f.dialogs.fileAnswers.push_back(answer == kLogCancelled ? std::nullopt : std::optional(log));
    w.f.dialogs.fileAnswers.push_back(kExample);
    // Asked at the click, before anything changed: no run armed, the points still shown.
    w.f.dialogs.onQuestion = [&] {
        EXPECT_FALSE(w.f.runTimer.armed);
        EXPECT_EQ(w.shown().state.record.leftPointCount, before.leftPointCount);
    };
    switch (action) {
    case Replacing::Running:
        w.action("RunAction")->trigger();
        break;
    case Replacing::ReadingAFile:
        w.action("ReadFromFileAction")->trigger();
        break;
    case Replacing::OpeningAStoredRun:
        w.window.openStoredRun(stored());
        break;
    default:
        w.window.openRecentFile(kExample);
    }

    const Replacing asked = action == Replacing::Closing ? Replacing::ReadingAFile : action;
    EXPECT_EQ(w.f.dialogs.questions, unlogged ? std::vector{asked} : std::vector<Replacing>{});
    const bool goesOn = !unlogged || answer == Answer::LogFirst || answer == Answer::Discard;
    EXPECT_EQ(w.f.runTimer.armed, goesOn && action == Replacing::Running);
    if (goesOn && action != Replacing::Running) {
        EXPECT_EQ(w.shown().logFile, kExample);
    }
    if (!goesOn) {
        EXPECT_TRUE(w.shown().unlogged);
        EXPECT_EQ(w.shown().state.record.leftPointCount, before.leftPointCount);
        EXPECT_EQ(w.shown().state.record.rightPointCount, before.rightPointCount);
    }
    EXPECT_EQ(std::filesystem::exists(log), unlogged && answer == Answer::LogFirst);
}

INSTANTIATE_TEST_SUITE_P(
    MomentsActionsAnswers, ReplaceGuardTest,
    ::testing::Combine(::testing::Values(Moment::BeforeFirstPoint, Moment::LeftEdge, Moment::RightEdge,
                                         Moment::AfterTheFit, Moment::Finished),
                       // The last stands for Open Recent, which asks as a read does.
                       ::testing::Values(Replacing::Running, Replacing::ReadingAFile,
                                         Replacing::OpeningAStoredRun, Replacing::Closing),
                       ::testing::Values(Answer::LogFirst, kLogCancelled, Answer::Discard, Answer::Cancel)));

QString statusText(MainWindow& window, const char* label) {
    QLabel* l = window.statusArea()->findChild<QLabel*>(QString::fromLatin1(label));
    return l->isVisibleTo(window.statusArea()) ? l->text() : QString();
}

TEST(StatusAreaTest, NamesWhatIsShownMarksItUnloggedAndConfirmsPrints) {
    Window w;
    TempDir dir;
    w.window.show();
    EXPECT_EQ(statusText(w.window, "StatusShownLabel"), "No measurement");
    w.window.openLogFile(kExample);
    EXPECT_EQ(statusText(w.window, "StatusShownLabel"), "File: eye-10G-rj2ps-dj15ps.txt");
    w.click(w.window.setupPage(), "BERTConnectionButton");
    w.run();
    EXPECT_EQ(statusText(w.window, "StatusShownLabel"), "Measured run");
    EXPECT_EQ(statusText(w.window, "StatusUnloggedLabel"), "not logged");
    for (QLabel* label : w.window.statusArea()->findChildren<QLabel*>()) // the corner follows its texts
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    w.f.dialogs.fileAnswers.push_back(dir.file("run.txt"));
    w.click(w.window.bathtubPage(), "LogButton");
    EXPECT_EQ(statusText(w.window, "StatusShownLabel"), "File: run.txt");
    EXPECT_EQ(statusText(w.window, "StatusUnloggedLabel"), "");
    w.f.dialogs.pdfPath = dir.file("report.pdf");
    w.click(w.window.bathtubPage(), "ReportButton");
    EXPECT_EQ(statusText(w.window, "StatusNoteLabel"), "09:05:07 printed the report");
    w.window.openStoredRun(stored());
    EXPECT_EQ(statusText(w.window, "StatusShownLabel"), "Stored run: eye-10G-rj2ps-dj15ps.txt");
}

TEST(OpenRecentTest, ListsTheLastEightMostRecentFirstAndDropsAFileThatIsGone) {
    Window w;
    TempDir dir;
    for (int i = 0; i < 9; ++i)
        addRecentFile(w.f.settings, dir.file(std::to_string(i)));
    addRecentFile(w.f.settings, dir.file("3"));
    const std::vector<std::string> kept = recentFiles(w.f.settings);
    EXPECT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept.front(), dir.file("3"));
    EXPECT_EQ(kept.back(), dir.file("1"));
    w.window.openRecentFile(dir.file("3"));
    EXPECT_EQ(w.f.messenger.texts().back(),
              dir.file("3") + " is no longer there: it was taken off Open Recent.");
    EXPECT_EQ(recentFiles(w.f.settings).front(), dir.file("8"));
    // A file read goes first in the menu, which a run disables.
    w.window.openLogFile(kExample);
    EXPECT_EQ(w.window.recentMenu()->actions().front()->text(), "&1 eye-10G-rj2ps-dj15ps.txt");
    w.click(w.window.setupPage(), "BERTConnectionButton");
    w.action("RunAction")->trigger();
    EXPECT_FALSE(w.window.recentMenu()->isEnabled());
    EXPECT_FALSE(w.action("RestoreLastSetupAction")->isEnabled());
    EXPECT_FALSE(w.window.setupPage()->findChild<QPushButton*>("RestoreSetupButton")->isEnabled());
}

// Nothing is read at start; the last run's setup and connection come back only when asked for, and Reset
// To Default asks first.
TEST(RestoreLastSetupTest, BringsBackTheLastRunsSetupAndConnectionWhenAsked) {
    Window first;
    first.action("RestoreLastSetupAction")->trigger();
    EXPECT_EQ(first.f.messenger.texts().size(), 1u);
    first.f.dialogs.connection = {QStringLiteral("18"), QStringLiteral("QX318-GPIB")};
    first.click(first.window.setupPage(), "BERTConnectionButton");
    auto* lower = first.window.setupPage()->findChild<QComboBox*>("LowerLimitComboBox");
    lower->setCurrentText(QStringLiteral("1.0e-7"));
    first.run();

    Window second;
    second.f.settings.values = first.f.settings.values;
    auto* shownLower = second.window.setupPage()->findChild<QComboBox*>("LowerLimitComboBox");
    EXPECT_EQ(shownLower->currentText(), "1.0e-8");
    second.click(second.window.setupPage(), "RestoreSetupButton");
    EXPECT_EQ(shownLower->currentText(), "1.0e-7");
    EXPECT_EQ(second.shown().state.connection.bertConnectionType, "QX318-GPIB");
    EXPECT_EQ(second.shown().state.connection.gpibAddress, 18);
    second.f.dialogs.confirmAnswer = false;
    second.click(second.window.setupPage(), "ResetButton");
    EXPECT_EQ(shownLower->currentText(), "1.0e-7");
    second.f.dialogs.confirmAnswer = true;
    second.click(second.window.setupPage(), "ResetButton");
    EXPECT_EQ(shownLower->currentText(), "1.0e-8");
    EXPECT_EQ(second.f.dialogs.confirmed, (std::vector<std::string>{"Reset To Default", "Reset To Default"}));
}

} // namespace
