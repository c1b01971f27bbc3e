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

// A tab of the main window (-1 the Results window, -2 help, -3 About), its size, and the regions Tab reads
// in order, the page's loose stops last.
struct Shown {
    int tab;
    QSize size;
    std::vector<const char*> regions;
};
class LayoutTest : public ::testing::TestWithParam<Shown> {};

// A caption given less than its font needs (its size hint; the height of its lines where it wraps), or a
// widget outside its parent or a scrolled view.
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
    ShellFixtureServices f;
    MainWindow window{f.services};
    window.host().setLockstep(true);
    window.openLogFile(QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt");
    HelpWindow help;
    HelpAbout about;
    const Shown& s = GetParam();
    window.show();
    window.showResults();
    help.showHelp(HelpViewer::kBathtubPage);
    about.show();
    QWidget* top =
        s.tab >= 0 ? &window : std::vector<QWidget*>{window.resultsWindow(), &help, &about}[-1 - s.tab];
    window.tabs()->setCurrentIndex(std::max(s.tab, 0));
    top->resize(s.size.isValid() ? s.size : top->size());
    QApplication::processEvents();
    EXPECT_EQ(top->size(), s.size.isValid() ? s.size : top->size());
    EXPECT_EQ(help.windowTitle(), "Quindle Help: Bathtub Curve");
    for (QWidget* w : top->findChildren<QWidget*>())
        EXPECT_EQ(w->isVisibleTo(top) && (w->focusPolicy() || qobject_cast<QLabel*>(w)) ? layoutFault(w) : "",
                  "");

    QWidget* page = window.tabs()->currentWidget();
    std::vector<std::tuple<long, QRect, std::string>> stops; // region, place, name
    for (QWidget* w = window.tabs()->tabBar()->nextInFocusChain(); w != window.tabs();
         w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            stops.emplace_back(
                std::find_if(s.regions.begin(), s.regions.end(),
                             [&](auto* r) { return page->findChild<QWidget*>(r)->isAncestorOf(w); }) -
                    s.regions.begin(),
                QRect(w->mapTo(page, QPoint()), w->size()), w->objectName().toStdString());
    for (size_t k = 1; k < stops.size() && s.tab >= 0 && s.size.isValid(); ++k) {
        const auto& [from, a, before] = stops[k - 1];
        const auto& [to, b, name] = stops[k];
        const bool sameRow = std::abs(a.center().y() - b.center().y()) < std::min(a.height(), b.height()) / 2;
        EXPECT_TRUE(from < to || (from == to && (sameRow ? b.left() > a.left() : b.top() > a.top())))
            << name << " after " << before;
    }
}

const std::vector<const char*> kSetupRegions{"JitterBERGroup", "FitGroup", "JitterDelayGroup", "BertGroup",
                                             "ResultsStoreGroup"};
INSTANTIATE_TEST_SUITE_P(PagesAndSizes, LayoutTest,
                         ::testing::Values(Shown{0, {1024, 700}, kSetupRegions},
                                           Shown{1, {1024, 700}, {"CRPanel"}}, Shown{2, {1024, 700}, {}},
                                           Shown{3, {1024, 700}, {}}, Shown{0, {}, {}}, Shown{1, {}, {}},
                                           Shown{2, {}, {}}, Shown{3, {}, {}}, Shown{-1, {}, {}},
                                           Shown{-2, {}, {}}, Shown{-3, {}, {}}));
