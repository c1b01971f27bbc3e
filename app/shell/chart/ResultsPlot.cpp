// SPDX-License-Identifier: MIT
// One figure of many stored measurements, drawn with QCustomPlot into a file.
#include "ResultsPlot.h"

#include "FigurePlotData.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSharedPointer>
#include <cstdio>
#include <memory>
#include <qcustomplot.h>

namespace {

// Used for both the widget and the saved file, so the layout laid out here is the one written.
constexpr int kWidth = 800;
constexpr int kHeight = 500;

// Told apart in print and by most colour-blind readers.
const QColor kColours[] = {QColor(0, 114, 178),   QColor(213, 94, 0),  QColor(0, 158, 115),
                           QColor(204, 121, 167), QColor(230, 159, 0), QColor(86, 180, 233),
                           QColor(0, 0, 0),       QColor(120, 94, 240)};
// Shapes cycle every four series and colours every eight, so a series first shares both with
// another at the ninth series.
const QCPScatterStyle::ScatterShape kShapes[] = {QCPScatterStyle::ssCircle, QCPScatterStyle::ssSquare,
                                                 QCPScatterStyle::ssTriangle, QCPScatterStyle::ssDiamond};

// A range with room around the data, also for a single value.
QCPRange padded(double low, double high) {
    // Each end is padded by 8 % of the span, so 2 to 12 gives 1.2 to 12.8. A single value is
    // padded by a tenth of itself but at least 1, so 50 alone gives 45 to 55 and 0 alone gives -1
    // to 1.
    const double span = high - low;
    const double pad = span > 0 ? span * 0.08 : std::max(1.0, std::abs(low) * 0.1);
    return {low - pad, high + pad};
}

// Only critical and fatal messages reach stderr; debug, info and warning messages are dropped
// while the handler is installed.
void quietNotices(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

std::string renderResultsPlot(const FigurePlotData& plot, const std::string& path) {
    // Declared before the chart, so the chart is destroyed first, while its application still
    // exists. It stays empty when an application already runs.
    std::unique_ptr<QApplication> app;
    // Notices about the platform (no runtime folder, no window manager) are no concern of a file written;
    // whether it was written is what this returns.
    const QtMessageHandler previous = qInstallMessageHandler(quietNotices);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    if (QCoreApplication::instance() == nullptr) {
        // Offscreen is chosen only when no X11 or Wayland display is set and no platform is named,
        // so an explicit QT_QPA_PLATFORM wins.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QApplication keeps using argc and argv for its whole life, and locals
        // would dangle once this block ends.
        static int argc = 1;
        static char name[] = "quindle-plot";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCustomPlot chart;
    chart.resize(kWidth, kHeight);
    QFont font(QStringLiteral("Liberation Sans"), 10);
    font.setStyleHint(QFont::SansSerif);
    chart.setFont(font);
    const QFont titleFont(font.family(), 12, QFont::Bold);
    // The title takes the inserted row 0, which moves the axis rectangle to row 1, beside which
    // the legend column is later added.
    chart.plotLayout()->insertRow(0);
    chart.plotLayout()->addElement(
        0, 0,
        new QCPTextElement(&chart,
                           QString::fromStdString(plot.yTitle + " against " + plot.xTitle) +
                               QStringLiteral(", with 95 % intervals"),
                           titleFont));
    chart.xAxis->setLabel(QString::fromStdString(plot.xTitle));
    chart.yAxis->setLabel(QString::fromStdString(plot.yTitle));
    for (QCPAxis* axis : {chart.xAxis, chart.yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
    chart.xAxis->grid()->setVisible(true);
    chart.yAxis->grid()->setVisible(true);

    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    bool first = true;
    for (size_t s = 0; s < plot.series.size(); ++s) {
        const FigurePlotSeries& series = plot.series[s];
        const QColor colour = kColours[s % std::size(kColours)];
        // Every measurement as a point with its interval; the line joins the means of the repeats at each x.
        QCPGraph* points = chart.addGraph();
        // The name is "all" only when both the group and the group title are empty; otherwise the
        // two are joined by a space.
        points->setName(series.group.empty() && plot.groupTitle.empty()
                            ? QStringLiteral("all")
                            : QString::fromStdString(plot.groupTitle + " " + series.group));
        points->setLineStyle(QCPGraph::lsNone);
        points->setScatterStyle(QCPScatterStyle(kShapes[s % std::size(kShapes)], colour, colour, 7));
        points->setPen(QPen(colour, 1.5));
        QCPGraph* means = chart.addGraph();
        means->setPen(QPen(colour, 1.5));
        means->removeFromLegend();
        QCPErrorBars* bars = new QCPErrorBars(chart.xAxis, chart.yAxis);
        bars->removeFromLegend();
        bars->setPen(QPen(colour, 1.2));
        bars->setWhiskerWidth(8);
        bars->setDataPlottable(points);
        QVector<double> xs, ys, below, above, meanXs, meanYs;
        for (size_t i = 0; i < series.points.size(); ++i) {
            const FigurePlotPoint& p = series.points[i];
            xs.push_back(p.x);
            ys.push_back(p.y);
            // Bar lengths are clamped at zero, so an interval that misses the point draws no bar
            // on that side, and a point without an interval gets bars of zero length.
            below.push_back(p.hasInterval ? std::max(0.0, p.y - p.low) : 0);
            above.push_back(p.hasInterval ? std::max(0.0, p.high - p.y) : 0);
            // Repeats must be adjacent, because a mean starts wherever x differs from the last
            // mean's x and sums only the run of equal x from here. For example, y values 3, 5 and
            // 7 at x 1 give one mean of 5 at x 1.
            if (meanXs.isEmpty() || meanXs.back() != p.x) {
                meanXs.push_back(p.x);
                meanYs.push_back(0);
                size_t n = 0;
                for (size_t j = i; j < series.points.size() && series.points[j].x == p.x; ++j, ++n)
                    meanYs.back() += series.points[j].y;
                meanYs.back() /= static_cast<double>(n);
            }
            // The range takes in both the interval and the point, even when the point lies outside
            // its own interval.
            const double low = p.hasInterval ? std::min(p.low, p.y) : p.y;
            const double high = p.hasInterval ? std::max(p.high, p.y) : p.y;
            xLow = first ? p.x : std::min(xLow, p.x);
            xHigh = first ? p.x : std::max(xHigh, p.x);
            yLow = first ? low : std::min(yLow, low);
            yHigh = first ? high : std::max(yHigh, high);
            first = false;
        }
        // Passing true declares the keys already ascending, so they are not sorted, and the error
        // bars, matched by index, stay with their points.
        points->setData(xs, ys, true);
        means->setData(meanXs, meanYs, true);
        bars->setData(below, above);
    }
    if (!plot.categories.empty()) {
        // Category i sits at x = i, and the range leaves half a unit at each side, so 3 categories
        // span -0.5 to 2.5.
        QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
        for (size_t i = 0; i < plot.categories.size(); ++i)
            ticker->addTick(static_cast<double>(i), QString::fromStdString(plot.categories[i]));
        chart.xAxis->setTicker(ticker);
        chart.xAxis->setRange(-0.5, static_cast<double>(plot.categories.size()) - 0.5);
    } else {
        chart.xAxis->setRange(padded(xLow, xHigh));
    }
    chart.yAxis->setRange(padded(yLow, yHigh));
    if (plot.series.size() > 1 || !plot.series.front().group.empty()) {
        chart.legend->setVisible(true);
        chart.legend->setFont(font);
        // Beside the axes rather than over them, where it would hide points; at the top, its own height.
        auto* side = new QCPLayoutGrid;
        chart.plotLayout()->addElement(1, 1, side);
        // A near-zero stretch keeps the legend column at its minimum width. The empty element
        // under the legend takes the spare height.
        chart.plotLayout()->setColumnStretchFactor(1, 0.001);
        side->addElement(0, 0, chart.legend);
        side->addElement(1, 0, new QCPLayoutElement(&chart));
        // No taller than its entries need: the rest of the column stays empty below it.
        chart.legend->setMaximumSize(chart.legend->minimumOuterSizeHint());
        side->setMargins(QMargins(0, 10, 10, 0));
    }
    const QString file = QString::fromStdString(path);
    // The test is case-sensitive: only a path ending exactly in .pdf is written as PDF, and
    // anything else is written as PNG.
    const bool saved = path.size() > 4 && path.substr(path.size() - 4) == ".pdf"
                           ? chart.savePdf(file, kWidth, kHeight)
                           : chart.savePng(file, kWidth, kHeight);
    return saved ? std::string() : "Cannot write the plot to " + path;
}
