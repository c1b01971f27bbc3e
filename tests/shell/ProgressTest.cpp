// SPDX-License-Identifier: MIT
// What the bathtub page shows of a run while it goes and once it was stopped.
#include "ChartResultControl.h"
#include "JitterSetupControl.h"
#include "MainWindow.h"
#include "RunProgress.h"
#include "ShellFakes.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

// A Stop during the left edge: the status shows its own texts and never goes blank, the line under it
// says the stop is pending and then what each edge holds, and the bar moved on and ends full.
TEST(ProgressTest, AStopDuringTheLeftEdgeKeepsTheStatusTextsAndSaysWhatEachEdgeHolds) {
    ShellFixtureServices f;
    MainWindow window{f.services};
    InLockstep lockstep{window};
    ChartResultControl* page = window.bathtubPage();
    auto* bar = page->findChild<QProgressBar*>("ProgressBar1");
    auto* activity = page->findChild<QLabel*>("RunActivityLabel");
    auto* timeLeft = page->findChild<QLabel*>("RunTimeLeftLabel");
    auto* message = page->findChild<QLineEdit*>("MessageTextBox");
    window.setupPage()->findChild<QPushButton*>("BERTConnectionButton")->click();

    std::vector<QString> statuses, timesWhileAligning;
    QObject::connect(message, &QLineEdit::textChanged, page, [&](const QString& text) {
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
    EXPECT_EQ(timesWhileAligning, std::vector<QString>{"aligning: about 0:04 left"});
    EXPECT_TRUE(pending.startsWith("left edge, point ") && pending.endsWith(kStopPendingText))
        << pending.toStdString();
    EXPECT_EQ(activity->text(), "measurements stopped: 3 points on the left edge, 0 on the right");
    ASSERT_EQ(bars.size(), 4u); // the points, and the run's last DataReady
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
    EXPECT_GT(bars.front(), 1); // moved on through the alignment
    EXPECT_LT(bars.back(), 50);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(timeLeft->text().isEmpty());
}
