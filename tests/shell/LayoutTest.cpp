// SPDX-License-Identifier: MIT
// Each page and window, with an example read, at 1024x700 and at its own size (ctest runs it again at
// 125 %): every caption shows whole, nothing is cut off, and Tab walks each page in the order it reads.
#include "HelpAbout.h"
#include "HelpWindow.h"
#include "MainWindow.h"
#include "ResultsWindow.h"
#include "ShellFakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

// A tab of the main window (-1 the Results window, -2 help, -3 About), its size (none: its own), and the
// groups Tab reads in order, then the page's loose stops.
using Shown = std::tuple<int, QSize, std::vector<const char*>>;
class LayoutTest : public ::testing::TestWithParam<Shown> {};

// A caption given less than its font needs (its size hint; its lines' height where it wraps), or a widget
// outside a parent or a scrolled view.
std::string layoutFault(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    const bool wraps = label && (label->wordWrap() || Qt::mightBeRichText(label->text()));
    if ((label || qobject_cast<const QAbstractButton*>(w)) &&
        (wraps ? w->heightForWidth(w->width()) > w->height() : w->sizeHint().width() > w->width()))
        return w->objectName().toStdString() + " clipped";
    for (const QWidget* a = w->parentWidget(); !w->isWindow() && a != w->window(); a = a->parentWidget())
        if (!a->rect().contains(QRect(w->mapTo(a, QPoint()), w->size())))
            return w->objectName().toStdString() + " cut off by " + a->metaObject()->className();
    return {};
}

TEST_P(LayoutTest, CaptionsShowWholeAndTabReadsThePage) {
    const auto& [tab, size, regions] = GetParam();
    ShellFixtureServices f;
    MainWindow window{f.services};
    window.host().setLockstep(true);
    window.openLogFile(QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt");
    HelpWindow help;
    HelpAbout about;
    window.show();
    window.showResults();
    help.showHelp(HelpViewer::kBathtubPage);
    about.show();
    QWidget* top =
        tab >= 0 ? &window : std::vector<QWidget*>{window.resultsWindow(), &help, &about}[-1 - tab];
    window.tabs()->setCurrentIndex(std::max(tab, 0));
    top->resize(size.isValid() ? size : top->size());
    QApplication::processEvents();
    EXPECT_EQ(top->size(), size.isValid() ? size : top->size());
    EXPECT_EQ(help.windowTitle(), "Quindle Help: Bathtub Curve");
    for (QWidget* w : top->findChildren<QWidget*>())
        EXPECT_EQ(w->isVisibleTo(top) && (w->focusPolicy() || qobject_cast<QLabel*>(w)) ? layoutFault(w) : "",
                  "");

    // Each stop after the page's tab: its group, place and name; the next reads on along its row, or below.
    QWidget* page = window.tabs()->currentWidget();
    std::vector<std::tuple<long, QRect, std::string>> stops;
    for (QWidget* w = window.tabs()->tabBar()->nextInFocusChain();
         w != window.tabs()->tabBar() && size.isValid(); w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            stops.emplace_back(
                std::find_if(regions.begin(), regions.end(),
                             [&](auto* r) { return page->findChild<QWidget*>(r)->isAncestorOf(w); }) -
                    regions.begin(),
                QRect(w->mapTo(page, QPoint()), w->size()), w->objectName().toStdString());
    for (size_t k = 1; k < stops.size() && tab >= 0; ++k) {
        const auto& [from, a, before] = stops[k - 1];
        const auto& [to, b, name] = stops[k];
        const bool sameRow = std::abs(a.center().y() - b.center().y()) < std::min(a.height(), b.height()) / 2;
        EXPECT_TRUE(from < to || (from == to && (sameRow ? b.left() > a.left() : b.top() > a.top())))
            << name << " after " << before;
    }
}

const QSize kLeast{1024, 700};
INSTANTIATE_TEST_SUITE_P(PagesAndSizes, LayoutTest,
                         ::testing::Values(Shown{0,
                                                 kLeast,
                                                 {"JitterBERGroup", "FitGroup", "JitterDelayGroup",
                                                  "BertGroup", "ResultsStoreGroup"}},
                                           Shown{1, kLeast, {"CRConnectionRow", "CRPanel"}},
                                           Shown{2, kLeast, {}}, Shown{3, kLeast, {}}, Shown{0, {}, {}},
                                           Shown{1, {}, {}}, Shown{2, {}, {}}, Shown{3, {}, {}},
                                           Shown{-1, {}, {}}, Shown{-2, {}, {}}, Shown{-3, {}, {}}));
