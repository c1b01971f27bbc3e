// SPDX-License-Identifier: MIT
// What the bathtub page shows of a run while it goes and once it was stopped.
#include "ChartResultControl.h"
#include "MainWindow.h"
#include "RunProgress.h"
#include "ShellFakes.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

// The status keeps its texts, never blank; the line under it says a stop is pending, then what it holds;
// the bar moves on from the alignment (at each of 3 points, and the run's last DataReady) and ends full.
TEST(ProgressTest, AStopDuringTheLeftEdgeKeepsTheStatusTextsAndSaysWhatEachEdgeHolds) {
    ShellFixtureServices f;
    MainWindow window{f.services};
    InLockstep lockstep{window};
    ChartResultControl* page = window.bathtubPage();
    auto* bar = page->findChild<QProgressBar*>("ProgressBar1");
    auto* activity = page->findChild<QLabel*>("RunActivityLabel");
    auto* timeLeft = page->findChild<QLabel*>("RunTimeLeftLabel");
    window.findChild<QPushButton*>("BERTConnectionButton")->click();

    std::vector<QString> statuses, timesWhileAligning;
    QObject::connect(page->findChild<QLineEdit*>("MessageTextBox"), &QLineEdit::textChanged, page,
                     [&](const QString& text) {
                         statuses.push_back(text);
                         if (text == "Performing Auto Align")
                             timesWhileAligning.push_back(timeLeft->text());
                     });
    std::vector<int> bars;
    QString pending;
    QObject::connect(page, &ChartResultControl::DataReady, page, [&] {
        bars.push_back(bar->value());
        if (bars.size() == 3) {
            page->findChild<QPushButton*>("LogButton")->click();
            pending = activity->text();
        }
    });
    page->findChild<QPushButton*>("Run1")->click();
    f.runTimer.fire();

    EXPECT_EQ(statuses, (std::vector<QString>{"Performing Auto Align", "starting left measurements",
                                              "stopping measurements", "done with measurements",
                                              "insufficient points measured to calculate Bathtub curve"}));
    EXPECT_EQ(timesWhileAligning, std::vector<QString>{"preparing: about 0:04 left"});
    EXPECT_TRUE(pending.startsWith("left edge, point ") && pending.endsWith(kStopPendingText))
        << pending.toStdString();
    EXPECT_EQ(activity->text(), "measurements stopped: 3 points on the left edge, 0 on the right");
    EXPECT_TRUE(bars.size() == 4 && std::is_sorted(bars.begin(), bars.end()) && bars[0] > 1 && bars[2] < 50);
    EXPECT_EQ(bar->value(), 100);
}
