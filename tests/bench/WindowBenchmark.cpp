// SPDX-License-Identifier: MIT
// Benchmark of the desktop window: how long the main window takes to open (construction, show and the
// first paint), and how long a full redraw of the bathtub chart takes with all six series full.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints Markdown tables; tests/bench/run-benchmarks.sh
// runs it:  window_benchmark [WINDOW_RUNS] [REDRAWS]
#include "BathtubChart.h"
#include "ChartResultControl.h"
#include "MainWindow.h"
#include "ShellFakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double kWindowTargetSec = 0.5;
constexpr double kRedrawTargetSec = 0.005;

struct Stats {
    double median = 0;
    double max = 0;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.back()};
}

double secondsSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) * 1e-9;
}

const char* verdict(double seconds, double target) {
    return seconds < target ? "yes" : "**no**";
}

// Counts the paint events delivered to one widget or any widget inside it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root) : m_root(root) {}
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == m_root || m_root->isAncestorOf(widget))
                ++m_paints;
        }
        return false;
    }

private:
    QWidget* m_root;
    int m_paints = 0;
};

// Runs the event loop until the window has been painted at least once; false after five seconds
// without a paint.
bool waitForFirstPaint(const PaintCounter& counter) {
    QElapsedTimer deadline;
    deadline.start();
    QApplication::processEvents();
    while (counter.paints() == 0) {
        if (deadline.elapsed() > 5000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct OpenTimes {
    double construct = 0;
    double showAndPaint = 0;
    double total = 0;
};

// Opens a main window on fresh services, as the desktop program does, and closes it again. The services
// are made before the clock starts: they stand for the bench, not the window.
bool openWindowOnce(OpenTimes& times) {
    ShellFixtureServices fixture;
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<MainWindow>(fixture.services);
    times.construct = secondsSince(timer);
    PaintCounter counter(window.get());
    qApp->installEventFilter(&counter);
    window->show();
    const bool painted = waitForFirstPaint(counter);
    times.total = secondsSince(timer);
    times.showAndPaint = times.total - times.construct;
    qApp->removeEventFilter(&counter);
    window.reset();
    QApplication::processEvents(); // deferred deletions of the closed window
    if (!painted)
        std::fprintf(stderr, "the window was not painted within five seconds\n");
    return painted;
}

double edgeBER(double distanceUI, double sigmaUI) {
    return 0.5 * std::erfc(distanceUI / (std::sqrt(2.0) * sigmaUI));
}

float clampBER(double ber) {
    return static_cast<float>(std::clamp(ber, 1e-15, 0.5));
}

// Fills every point of all six series as a measurement of a 10 Gb/s eye with Gaussian edges would:
// accepted points and rejected points scattered along both edges, and the fitted curves from the
// chart's sides down to the floor; every BER between 1e-15 and 0.5 and every x between -0.25 and 1.25 UI.
void fillBathtub(BathtubChartModel& model) {
    constexpr int n = BathtubChartModel::kPointsPerSeries;
    constexpr double sigma = 0.05; // UI, so the edges reach 1e-15 about 0.4 UI into the eye
    model.showLimits(1e-12, 1e-15);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        // Measured points from the edge to the depth of the scan, a little off the curve.
        const double depth = 0.02 + 0.38 * t;
        const double wobble = 1.0 + 0.1 * std::sin(7.0 * i);
        model.setPoint(BathtubChartModel::Left, i, static_cast<float>(depth),
                       clampBER(edgeBER(depth, sigma) * wobble));
        model.setPoint(BathtubChartModel::Right, i, static_cast<float>(1.0 - depth),
                       clampBER(edgeBER(depth, sigma * 1.1) * wobble));
        // Rejected points: deeper readings that gathered too few errors, scattered above the curve.
        const double deep = 0.25 + 0.15 * t;
        model.setPoint(BathtubChartModel::LeftRejected, i, static_cast<float>(deep),
                       clampBER(edgeBER(deep, sigma) * (3.0 + 2.0 * std::cos(5.0 * i))));
        model.setPoint(BathtubChartModel::RightRejected, i, static_cast<float>(1.0 - deep),
                       clampBER(edgeBER(deep, sigma * 1.1) * (3.0 + 2.0 * std::cos(5.0 * i))));
        // Each measured point's interval of 10 errors, each rejected point an upper bound (no error counted),
        // for the redraw with error bars.
        for (const int series : {BathtubChartModel::Left, BathtubChartModel::Right})
            model.setInterval(series, i, berInterval(10, 10 / model.point(series, i).y));
        for (const int series : {BathtubChartModel::LeftRejected, BathtubChartModel::RightRejected})
            model.setInterval(series, i, berInterval(0, 1 / model.point(series, i).y));
        // The fitted curves, from the chart's edge on their side down to 1e-15, Q = 7.94 sigmas into the eye.
        const double leftFitted = -0.25 + (0.25 + 7.94 * sigma) * t;
        const double rightFitted = -0.25 + (0.25 + 7.94 * sigma * 1.1) * t;
        model.setPoint(BathtubChartModel::LeftBT, i, static_cast<float>(leftFitted),
                       clampBER(edgeBER(leftFitted, sigma)));
        model.setPoint(BathtubChartModel::RightBT, i, static_cast<float>(1.0 - rightFitted),
                       clampBER(edgeBER(rightFitted, sigma * 1.1)));
    }
}

// Times `redraws` calls of `draw`, checking that each one replotted the chart.
bool timeRedraws(BathtubChart& chart, int redraws, const std::function<void()>& draw, Stats& result) {
    int replots = 0;
    const auto connection = QObject::connect(&chart, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    std::vector<double> times;
    times.reserve(static_cast<size_t>(redraws));
    for (int i = 0; i < redraws; ++i) {
        const int before = replots;
        QElapsedTimer timer;
        timer.start();
        draw();
        times.push_back(secondsSince(timer));
        if (replots != before + 1) {
            QObject::disconnect(connection);
            std::fprintf(stderr, "a redraw did not replot the chart\n");
            return false;
        }
    }
    QObject::disconnect(connection);
    result = stats(std::move(times));
    return true;
}

int positiveArgument(int argc, char** argv, int index, int fallback) {
    if (argc <= index)
        return fallback;
    const int value = std::atoi(argv[index]);
    return value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int windowRuns = positiveArgument(argc, argv, 1, 20);
    const int redraws = positiveArgument(argc, argv, 2, 200);

    // Opening the window: the first time separately, as it also loads fonts, styles and plugins.
    OpenTimes cold;
    if (!openWindowOnce(cold))
        return 1;
    std::vector<double> construct;
    std::vector<double> showAndPaint;
    std::vector<double> total;
    for (int i = 0; i < windowRuns; ++i) {
        OpenTimes warm;
        if (!openWindowOnce(warm))
            return 1;
        construct.push_back(warm.construct);
        showAndPaint.push_back(warm.showAndPaint);
        total.push_back(warm.total);
    }
    const Stats constructStats = stats(construct);
    const Stats paintStats = stats(showAndPaint);
    const Stats totalStats = stats(total);

    std::printf("Platform: %s. Opening the main window (construct, show, run the event loop until its first "
                "paint), %d runs after a cold one; target under %.0f ms.\n\n",
                qPrintable(QApplication::platformName()), windowRuns, kWindowTargetSec * 1e3);
    std::printf("| step | cold (first run) | median of %d | max of %d |\n|---|---|---|---|\n", windowRuns,
                windowRuns);
    std::printf("| construct | %.1f ms | %.1f ms | %.1f ms |\n", cold.construct * 1e3,
                constructStats.median * 1e3, constructStats.max * 1e3);
    std::printf("| show to first paint | %.1f ms | %.1f ms | %.1f ms |\n", cold.showAndPaint * 1e3,
                paintStats.median * 1e3, paintStats.max * 1e3);
    std::printf("| **window open** | %.1f ms | %.1f ms | %.1f ms |\n", cold.total * 1e3,
                totalStats.median * 1e3, totalStats.max * 1e3);
    std::printf("| under %.0f ms? | %s | %s | %s |\n\n", kWindowTargetSec * 1e3,
                verdict(cold.total, kWindowTargetSec), verdict(totalStats.median, kWindowTargetSec),
                verdict(totalStats.max, kWindowTargetSec));

    // Redrawing the chart, on the bathtub page of an open window at the window's own size.
    ShellFixtureServices fixture;
    MainWindow window(fixture.services);
    window.host().setLockstep(true);
    window.show();
    window.tabs()->setCurrentIndex(MainWindow::kBathtubTab);
    QApplication::processEvents();
    BathtubChart& chart = *window.bathtubPage()->chart();
    fillBathtub(window.host().sessionForSetUp().chartForSetUp());
    window.host().showForSetUp();
    chart.refresh();
    QApplication::processEvents();
    int drawn = 0;
    for (int s = 0; s < BathtubChartModel::kSeriesCount; ++s)
        drawn += chart.seriesGraph(s)->dataCount();
    const int expected = BathtubChartModel::kSeriesCount * BathtubChartModel::kPointsPerSeries;
    if (drawn != expected) {
        std::fprintf(stderr, "the chart holds %d points, not %d\n", drawn, expected);
        return 1;
    }

    Stats refreshStats;
    Stats replotStats;
    Stats onScreenStats;
    if (!timeRedraws(
            chart, redraws, [&chart] { chart.refresh(); }, refreshStats) ||
        !timeRedraws(
            chart, redraws, [&chart] { chart.replot(); }, replotStats) ||
        !timeRedraws(
            chart, redraws,
            [&chart] {
                chart.refresh();
                chart.repaint(); // puts the new picture on the window at once
            },
            onScreenStats))
        return 1;
    // The same with every measured point's error bar, and every rejected one as an upper bound's arrow.
    Stats errorBarStats;
    chart.setErrorBars(true);
    if (!timeRedraws(
            chart, redraws,
            [&chart] {
                chart.refresh();
                chart.repaint();
            },
            errorBarStats))
        return 1;

    std::printf("Full redraw of the bathtub chart (%d x %d px): %d series x %d points = %d points, %d "
                "redraws each; target under %.0f ms.\n\n",
                chart.width(), chart.height(), BathtubChartModel::kSeriesCount,
                BathtubChartModel::kPointsPerSeries, expected, redraws, kRedrawTargetSec * 1e3);
    std::printf("| redraw | median | max | under %.0f ms (median / max)? |\n|---|---|---|---|\n",
                kRedrawTargetSec * 1e3);
    const auto row = [](const char* what, const Stats& st) {
        std::printf("| %s | %.2f ms | %.2f ms | %s / %s |\n", what, st.median * 1e3, st.max * 1e3,
                    verdict(st.median, kRedrawTargetSec), verdict(st.max, kRedrawTargetSec));
    };
    row("`refresh()`: model to series, replot", refreshStats);
    row("`replot()` alone", replotStats);
    row("`refresh()` and `repaint()` onto the window", onScreenStats);
    row("the same with 400 error bars and 400 upper bounds", errorBarStats);
    return 0;
}
