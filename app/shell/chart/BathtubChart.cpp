// SPDX-License-Identifier: MIT
// The bathtub chart widget.
#include "BathtubChart.h"

#include "ChartAxes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Screen colours by kind of series. applyColours picks one by series index, and on paper it swaps
// the white of rejected points for the foreground.
const QColor kAccepted(0, 255, 0);
const QColor kRejected(255, 255, 255);
const QColor kFitted(255, 0, 0);
const QColor kReference(128, 128, 128);

// The SansSerif style hint lets Qt substitute a sans serif font where Arial is not installed.
QFont sansFont(int pointSize) {
    QFont font(QStringLiteral("Arial"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Indexed by the model's series number; each graph created for a series takes its name from here.
const char* const kSeriesNames[BathtubChartModel::kSeriesCount] = {"Left", "Right",  "NA",
                                                                   "",     "LeftBT", "RightBT"};

} // namespace

BathtubChart::BathtubChart(const BathtubChartModel& model, QWidget* parent)
    : QCustomPlot(parent), m_model(model) {
    setObjectName(QStringLiteral("Pesgoa1"));
    setAccessibleName(QStringLiteral("Quindle Curve"));
    // The legend holds only the entries updateLegend picks.
    setAutoAddPlottableToLegend(false);
    // Row 0 is added above the axis rect for the title, which moves the axis rect to row 1 and
    // leaves row 2 for the legend added below.
    plotLayout()->insertRow(0);
    // The title in the window's own font, as every other heading.
    QFont titleFont = font();
    // 1.2 times the widget's font size, bold.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    m_title = new QCPTextElement(this, QStringLiteral("Quindle Curve"), titleFont);
    plotLayout()->addElement(0, 0, m_title);

    // The fitted curves first, so that the measured points are drawn over them.
    for (int s : {4, 5, 0, 1, 2, 3}) {
        // Graphs draw in the order they are added, which is why the series are created out of
        // order. m_series is still indexed by series number.
        QCPGraph* graph = addGraph();
        graph->setName(QString::fromLatin1(kSeriesNames[s]));
        // Series from LeftBT on are curves (lines, no markers); the others are 5 px discs without
        // lines.
        if (s >= BathtubChartModel::LeftBT) {
            graph->setLineStyle(QCPGraph::lsLine);
            graph->setScatterStyle(QCPScatterStyle::ssNone);
        } else {
            graph->setLineStyle(QCPGraph::lsNone);
            graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
        }
        m_series[static_cast<size_t>(s)] = graph;
    }

    // The error bars of the measured points, and an arrow per upper bound: a downward stroke with its
    // head, drawn from the bound.
    QPainterPath arrow;
    // Pixel y grows downwards, so the stroke runs 24 px down from the bound and the head's two
    // sides meet at its tip (0, 24).
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 24);
    arrow.moveTo(-5, 17);
    arrow.lineTo(0, 24);
    arrow.lineTo(5, 17);
    // Each measured series gets error bars tied to its own graph (vertical, value errors only) and
    // a graph of upper-bound arrows. Both stay hidden until setErrorBars turns them on.
    for (int s = 0; s < kMeasuredSeries; ++s) {
        auto* bars = new QCPErrorBars(xAxis, yAxis);
        bars->setName(QStringLiteral("Error bars"));
        bars->setErrorType(QCPErrorBars::etValueError);
        bars->setWhiskerWidth(5);
        bars->setDataPlottable(m_series[static_cast<size_t>(s)]);
        bars->setVisible(false);
        m_bars[static_cast<size_t>(s)] = bars;
        QCPGraph* bounds = addGraph();
        bounds->setName(QStringLiteral("Upper bounds"));
        bounds->setLineStyle(QCPGraph::lsNone);
        // A custom scatter is drawn scaled by its size over 6: at 6, the path is in pixels.
        bounds->setScatterStyle(QCPScatterStyle(arrow, QPen(), Qt::NoBrush, 6));
        bounds->setVisible(false);
        bounds->setAntialiasedScatters(false); // a straight arrow, and many of them drawn fast
        m_upperBounds[static_cast<size_t>(s)] = bounds;
    }

    xAxis->setLabel(QStringLiteral("Bit Period Unit Interval"));
    yAxis->setLabel(QStringLiteral("BER"));
    // The BER axis is logarithmic with decade ticks and no sub-ticks.
    yAxis->setScaleType(QCPAxis::stLogarithmic);
    auto ticker = QSharedPointer<QCPAxisTickerLog>::create();
    ticker->setLogBase(10);
    ticker->setSubTickCount(0);
    yAxis->setTicker(ticker);
    // Both tickers are kept so that setQScale can swap one for the other.
    m_berTicker = ticker;
    // In the Q view the axis is marked where the BER passes each decade.
    m_qTicker = QSharedPointer<QCPAxisTickerText>::create();
    for (const AxisTick& tick : qAxisTicks())
        m_qTicker->addTick(tick.value, QString::fromStdString(tick.label));
    // Together with precision 0, "eb" labels the BER ticks as bare powers of ten.
    yAxis->setNumberFormat(QStringLiteral("eb"));
    yAxis->setNumberPrecision(0);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setLabelFont(sansFont(9));
        axis->setTickLabelFont(sansFont(8));
    }
    // The top and right axes frame the plot with the same ticks, and follow the main axes when zoomed.
    xAxis2->setVisible(true);
    yAxis2->setVisible(true);
    xAxis2->setTickLabels(false);
    yAxis2->setTickLabels(false);
    // The right axis shares the left axis's ticker object, so both show the same marks.
    yAxis2->setScaleType(QCPAxis::stLogarithmic);
    yAxis2->setTicker(ticker);
    // The link is one way: zooming the main axes moves the frame axes, not the reverse.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), xAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));

    // The overlay: under the current measurement, so that its points stay in front.
    for (size_t k = 0; k < m_overlayGraphs.size(); ++k) {
        QCPGraph* graph = addGraph();
        graph->setName(k < 2 ? QStringLiteral("Overlay points") : QStringLiteral("Overlay curve"));
        graph->setLineStyle(k < 2 ? QCPGraph::lsNone : QCPGraph::lsLine);
        graph->setScatterStyle(k < 2 ? QCPScatterStyle(QCPScatterStyle::ssCircle, 7) : QCPScatterStyle());
        graph->setLayer(QStringLiteral("background"));
        m_overlayGraphs[k] = graph;
    }
    // One best-estimate curve for each side; updateLegend lists only the first.
    for (QCPGraph*& graph : m_secondCurves) {
        graph = addGraph();
        graph->setName(QStringLiteral("Best estimate curve"));
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setScatterStyle(QCPScatterStyle());
    }
    // The legend of the current measurement in a row under the plot, centred between two empty cells,
    // where no point or curve can lie under it.
    m_measuredKey = addGraph();
    m_measuredKey->setName(QStringLiteral("Measured points"));
    m_fittedKey = addGraph();
    m_fittedKey->setName(QStringLiteral("Fitted curve"));
    m_rejectedKey = addGraph();
    m_rejectedKey->setName(QStringLiteral("Rejected points"));
    // The legend is taken out of the axis rect's inset layout and placed in the grid's middle
    // cell. The stretch factors 1, 0.001, 1 centre it, and the row's 0.001 keeps it at its minimum
    // height, leaving the rest to the plot.
    axisRect()->insetLayout()->take(legend);
    auto* legendRow = new QCPLayoutGrid;
    plotLayout()->addElement(2, 0, legendRow);
    plotLayout()->setRowStretchFactor(2, 0.001);
    legendRow->addElement(0, 0, new QCPLayoutElement(this));
    legendRow->addElement(0, 1, legend);
    legendRow->addElement(0, 2, new QCPLayoutElement(this));
    legendRow->setColumnStretchFactors({1, 0.001, 1});
    // Entries fill columns first, so they lie side by side in one row.
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setFont(sansFont(8));
    legend->setSelectableParts(QCPLegend::spNone);
    legend->setBorderPen(Qt::NoPen);
    legend->setVisible(true);

    // Placed by axis-rect ratio, so it stays in the plot's top right corner whatever the zoom.
    m_overlayLegend = new QCPItemText(this);
    m_overlayLegend->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_overlayLegend->position->setCoords(0.98, 0.03);
    m_overlayLegend->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    m_overlayLegend->setPadding(QMargins(6, 3, 6, 3));
    m_overlayLegend->setFont(sansFont(9));
    m_overlayLegend->setVisible(false);
    m_overlayLegend->setSelectable(false);
    // Straight-line items run infinitely through their two points, so the reference line and
    // cursor lines span the plot.
    m_referenceLine = new QCPItemStraightLine(this);
    m_cursorX = new QCPItemStraightLine(this);
    m_cursorY = new QCPItemStraightLine(this);
    // Positioned in pixels by trackCursorAt.
    m_prompt = new QCPItemText(this);
    m_prompt->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_prompt->setPadding(QMargins(4, 2, 4, 2));
    m_prompt->setFont(sansFont(9));
    m_prompt->position->setType(QCPItemPosition::ptAbsolute);
    // The cursor lines and prompt stay hidden and cannot be selected until tracking places them.
    for (QCPAbstractItem* item : std::initializer_list<QCPAbstractItem*>{m_cursorX, m_cursorY, m_prompt}) {
        item->setVisible(false);
        item->setSelectable(false);
    }

    // Up to 1200 points redraw at every measured point: straight polylines keep a redraw cheap.
    setPlottingHint(QCP::phFastPolylines, true);
    connect(this, &QCustomPlot::mouseMove, this, &BathtubChart::mouseMoved);
    // Colours come before refresh because the legend keys copy the styles that applyColours sets;
    // resetView then sets the full ranges.
    applyColours();
    refresh();
    resetView();
}

void BathtubChart::refresh() {
    // Measured series go through plotMeasuredSeries, which handles error bars; the remaining
    // series are plotted directly.
    for (int s = 0; s < kMeasuredSeries; ++s)
        plotMeasuredSeries(s);
    for (int s = kMeasuredSeries; s < BathtubChartModel::kSeriesCount; ++s)
        plotSeries(m_series[static_cast<size_t>(s)], m_model, s);
    // Maps overlay graph k to the series read from the overlay's chart; it must match the order
    // used by overlayGraph.
    const int overlaySeries[] = {BathtubChartModel::Left, BathtubChartModel::Right, BathtubChartModel::LeftBT,
                                 BathtubChartModel::RightBT};
    for (size_t k = 0; k < m_overlayGraphs.size(); ++k) {
        // The overlay is read through the pointer as given, on every refresh; without one, its
        // graphs are emptied.
        if (m_overlay)
            plotSeries(m_overlayGraphs[k], *m_overlay->chart, overlaySeries[k]);
        else
            m_overlayGraphs[k]->data()->clear();
    }
    for (size_t k = 0; k < m_secondCurves.size(); ++k) {
        if (m_secondModel)
            plotSeries(m_secondCurves[k], *m_secondModel,
                       k == 0 ? BathtubChartModel::LeftBT : BathtubChartModel::RightBT);
        else
            m_secondCurves[k]->data()->clear();
    }
    // The reference line is horizontal across the whole unit interval, at the reference BER
    // converted into the current axis's units.
    const double line = chartAxisValue(m_model.referenceLineBER(), m_qScale);
    m_referenceLine->point1->setCoords(kXMinimumUI, line);
    m_referenceLine->point2->setCoords(kXMaximumUI, line);
    const QCPRange yRange = yAxis->range();
    const QCPRange full = fullYRange();
    // The full range is restored when vertical zoom is off, or when the current range reaches past
    // it at either end. Only a vertical zoom inside the full range survives a refresh.
    if (!m_zoomV || yRange.upper > full.upper || yRange.lower < full.lower)
        yAxis->setRange(full);
    // Runs after the data are set, because it tests whether the rejected series hold points.
    updateLegend();
    replot();
}

void BathtubChart::plotSeries(QCPGraph* graph, const BathtubChartModel& model, int series) {
    // Points whose axis value is not finite are dropped rather than plotted.
    const std::vector<ChartPoint> points = drawnPoints(model, series);
    QVector<double> x;
    QVector<double> y;
    x.reserve(static_cast<qsizetype>(points.size()));
    y.reserve(static_cast<qsizetype>(points.size()));
    for (const ChartPoint& p : points) {
        const double v = chartAxisValue(p.y, m_qScale);
        if (!std::isfinite(v))
            continue;
        x.push_back(p.x);
        y.push_back(v);
    }
    // Without the sorted flag, the graph sorts the points by x itself.
    graph->setData(x, y);
}

void BathtubChart::plotMeasuredSeries(int series) {
    QCPGraph* graph = m_series[static_cast<size_t>(series)];
    QCPErrorBars* bars = m_bars[static_cast<size_t>(series)];
    QCPGraph* bounds = m_upperBounds[static_cast<size_t>(series)];
    // The bars and arrows are shown or hidden with the setting; when off, their data are cleared
    // as well.
    bars->setVisible(m_errorBars);
    bounds->setVisible(m_errorBars);
    if (!m_errorBars) {
        plotSeries(graph, m_model, series);
        bars->data()->clear();
        bounds->data()->clear();
        return;
    }
    // Every drawn point with its bar (none where it has no interval), or its bound in its place.
    QVector<double> x, y, below, above, boundX, boundY;
    for (const auto& [p, interval] : drawnErrorBars(m_model, series)) {
        // A point has a bar only when its interval's high is above zero. A point marked as an
        // upper bound shows only its arrow from `high`: the point itself is left out.
        const bool hasBar = interval.high > 0;
        const double v = chartAxisValue(p.y, m_qScale);
        if (!std::isfinite(v))
            continue;
        if (hasBar && interval.upperBoundOnly) {
            if (const double bound = chartAxisValue(interval.high, m_qScale); std::isfinite(bound)) {
                boundX.push_back(p.x);
                boundY.push_back(bound);
            }
            continue;
        }
        // Without a usable interval, the bar has zero length, which keeps the bars' indices
        // aligned with the graph's points. For example, v = -9 with a = -10 and b = -8 gives 1
        // below and 1 above.
        double low = v, high = v;
        if (hasBar) {
            const double a = chartAxisValue(interval.low, m_qScale);
            const double b = chartAxisValue(interval.high, m_qScale);
            if (std::isfinite(a) && std::isfinite(b)) {
                low = std::min(a, b);
                high = std::max(a, b);
            }
        }
        x.push_back(p.x);
        y.push_back(v);
        below.push_back(v - low);
        above.push_back(high - v);
    }
    // The graph keeps its points in the order of x and the bars theirs by index into it: both in that
    // order (the right edge is scanned towards lower x).
    std::vector<qsizetype> order(static_cast<size_t>(x.size()));
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps points with equal x in their given order.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return x[a] < x[b]; });
    const auto sorted = [&](const QVector<double>& values) {
        QVector<double> result;
        result.reserve(values.size());
        for (const qsizetype i : order)
            result.push_back(values[i]);
        return result;
    };
    // The flag says the data are already sorted, so the graph keeps this order and the bars still
    // line up by index.
    graph->setData(sorted(x), sorted(y), true);
    bars->setData(sorted(below), sorted(above));
    // The arrows have no bars indexed into them, so they are left for the graph to sort.
    bounds->setData(boundX, boundY);
}

void BathtubChart::setErrorBars(bool on) {
    m_errorBars = on;
    refresh();
}

// The legend text is worked out once here, not at each refresh.
void BathtubChart::setOverlay(const OverlayMeasurement* overlay) {
    m_overlay = overlay;
    QString text;
    if (overlay)
        text = QString::fromStdString(overlayLegendText(*overlay));
    m_overlayLegend->setText(text);
    m_overlayLegend->setVisible(overlay != nullptr);
    refresh();
}

void BathtubChart::setSecondCurves(const BathtubChartModel* curves) {
    m_secondModel = curves;
    refresh();
}

// Any series other than Left, Right and LeftBT gives the overlay's right curve.
QCPGraph* BathtubChart::overlayGraph(int series) const {
    switch (series) {
    case BathtubChartModel::Left:
        return m_overlayGraphs[0];
    case BathtubChartModel::Right:
        return m_overlayGraphs[1];
    case BathtubChartModel::LeftBT:
        return m_overlayGraphs[2];
    default:
        return m_overlayGraphs[3];
    }
}

// Empty while no overlay is shown.
QString BathtubChart::overlayLegend() const {
    return m_overlayLegend->visible() ? m_overlayLegend->text() : QString();
}

QCPRange BathtubChart::fullYRange() const {
    // In the Q view, the top of the range is the Q-axis value of a BER of 0.3; otherwise it is
    // kYMaximumBER. The bottom is the model's minimum in both cases.
    if (m_qScale)
        return {chartAxisValue(m_model.yMinimum(), true), chartAxisValue(0.3, true)};
    return {m_model.yMinimum(), kYMaximumBER};
}

void BathtubChart::resetView() {
    xAxis->setRange(kXMinimumUI, kXMaximumUI);
    yAxis->setRange(fullYRange());
    replot();
}

// The cursor is hidden because its coordinates were in the other scale's units. refresh converts
// the data, and resetView then sets ranges valid for the new scale.
void BathtubChart::setQScale(bool on) {
    m_qScale = on;
    for (QCPAxis* axis : {yAxis, yAxis2}) {
        axis->setScaleType(on ? QCPAxis::stLinear : QCPAxis::stLogarithmic);
        // m_qTicker is cast to the base ticker type so that both branches of the conditional have
        // one type.
        axis->setTicker(on ? QSharedPointer<QCPAxisTicker>(m_qTicker) : m_berTicker);
    }
    yAxis->setLabel(on ? QStringLiteral("BER (Q scale)") : QStringLiteral("BER"));
    // Powers of ten typeset as such on the BER axis; the Q view's marks are texts of their own.
    yAxis->setNumberFormat(on ? QStringLiteral("g") : QStringLiteral("eb"));
    m_cursorX->setVisible(false);
    m_cursorY->setVisible(false);
    m_prompt->setVisible(false);
    refresh();
    resetView();
}

void BathtubChart::setZoomAllowed(bool horizontal, bool vertical) {
    m_zoomH = horizontal;
    m_zoomV = vertical;
    // With both directions off, rubber-band zooming is turned off and any zoom is undone;
    // otherwise the band zooms only the allowed axes.
    if (!horizontal && !vertical) {
        setSelectionRectMode(QCP::srmNone);
        resetView();
        return;
    }
    axisRect()->setRangeZoomAxes(horizontal ? xAxis : nullptr, vertical ? yAxis : nullptr);
    setSelectionRectMode(QCP::srmZoom);
}

QString BathtubChart::cursorPrompt() const {
    return m_prompt->visible() ? m_prompt->text() : QString();
}

void BathtubChart::setCursorTracking(bool on) {
    m_cursorOn = on;
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    // Turning tracking off hides the items and redraws at once. Turning it on shows nothing until
    // the mouse moves.
    if (!on) {
        m_cursorX->setVisible(false);
        m_cursorY->setVisible(false);
        m_prompt->setVisible(false);
        replot();
    }
}

void BathtubChart::trackCursorAt(double xUI, double yBER) {
    if (!m_cursorOn)
        return;
    // The vertical line spans the y range of the moment, so it does not follow a later zoom until
    // the next move.
    m_cursorX->point1->setCoords(xUI, yAxis->range().lower);
    m_cursorX->point2->setCoords(xUI, yAxis->range().upper);
    const double y = chartAxisValue(yBER, m_qScale);
    // With a BER that has no finite axis value, only the vertical line has moved, and the items
    // keep their visibility.
    if (!std::isfinite(y))
        return;
    m_cursorY->point1->setCoords(xAxis->range().lower, y);
    m_cursorY->point2->setCoords(xAxis->range().upper, y);
    // Without a record, the prompt gets 0 for both times.
    const double bitPeriodPS = m_record ? m_record->bitPeriodPS : 0;
    const double eyeCrossingPS = m_record ? m_record->eyeCrossingPS : 0;
    const QString prompt =
        QString::fromStdString(cursorPromptText(xUI, yBER, m_qScale, bitPeriodPS, eyeCrossingPS));
    m_prompt->setText(prompt);
    // The prompt's anchor sits 8 px right of and 4 px above the point under the cursor.
    const QPointF at(xAxis->coordToPixel(xUI) + 8, yAxis->coordToPixel(y) - 4);
    // Keep the prompt inside the plot: near the right or top edge it goes to the other side.
    const QRect plot = axisRect()->rect();
    // The text width plus 10 px covers the 4 px padding on each side and the frame.
    const int promptWidth = QFontMetrics(m_prompt->font()).horizontalAdvance(prompt) + 10;
    const bool flipX = at.x() + promptWidth > plot.right();
    // The prompt flips below the point when fewer than 24 px lie above it. For example, at y 20
    // with the plot's top at 30, 20 - 24 < 30, so it is drawn from y 28 downwards, aligned at its
    // top.
    const bool flipY = at.y() - 24 < plot.top();
    m_prompt->setPositionAlignment((flipX ? Qt::AlignRight : Qt::AlignLeft) |
                                   (flipY ? Qt::AlignTop : Qt::AlignBottom));
    // When flipped left, the prompt is aligned at its right edge 16 px left of the anchor, 8 px
    // left of the cursor.
    m_prompt->position->setCoords(flipX ? at.x() - 16 : at.x(), flipY ? at.y() + 8 : at.y());
    for (QCPAbstractItem* item : std::initializer_list<QCPAbstractItem*>{m_cursorX, m_cursorY, m_prompt})
        item->setVisible(true);
    // A queued replot lets a burst of mouse moves share one redraw.
    replot(QCustomPlot::rpQueuedReplot);
}

void BathtubChart::mouseMoved(QMouseEvent* event) {
    // Moves over the axes, title or legend are ignored.
    if (!m_cursorOn || !axisRect()->rect().contains(event->pos()))
        return;
    // The pixel's y is turned back into a BER, so trackCursorAt takes a BER whichever scale is
    // shown.
    trackCursorAt(xAxis->pixelToCoord(event->pos().x()),
                  berAtChartAxis(yAxis->pixelToCoord(event->pos().y()), m_qScale));
}

void BathtubChart::setPrintColours(bool print) {
    m_printColours = print;
    applyColours();
    replot();
}

void BathtubChart::applyColours() {
    // A black screen theme, or a white one for printing.
    const QColor background = m_printColours ? Qt::white : Qt::black;
    const QColor foreground = m_printColours ? Qt::black : Qt::white;
    setBackground(background);
    axisRect()->setBackground(background);
    m_title->setTextColor(foreground);
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        axis->setBasePen(QPen(foreground));
        axis->setTickPen(QPen(foreground));
        axis->setSubTickPen(QPen(foreground));
        axis->setTickLabelColor(foreground);
        axis->setLabelColor(foreground);
        axis->grid()->setPen(
            QPen(m_printColours ? QColor(200, 200, 200) : QColor(70, 70, 70), 0, Qt::DotLine));
    }
    // The colour follows the series index: before LeftRejected is accepted, up to LeftBT rejected,
    // and the rest fitted. This relies on the model's enumeration order.
    for (int s = 0; s < BathtubChartModel::kSeriesCount; ++s) {
        QColor colour = s < BathtubChartModel::LeftRejected ? kAccepted
                        : s < BathtubChartModel::LeftBT     ? kRejected
                                                            : kFitted;
        // White rejected points would vanish on paper: they print in the foreground colour.
        if (m_printColours && colour == kRejected)
            colour = foreground;
        QCPGraph* graph = m_series[static_cast<size_t>(s)];
        // Curves are drawn 2 px wide, points 1 px.
        graph->setPen(QPen(colour, s >= BathtubChartModel::LeftBT ? 2 : 1));
        QCPScatterStyle style = graph->scatterStyle();
        style.setPen(QPen(colour));
        style.setBrush(colour);
        graph->setScatterStyle(style);
        // The bars and arrows take the colour of their series.
        if (s < kMeasuredSeries) {
            m_bars[static_cast<size_t>(s)]->setPen(QPen(colour, 1));
            QCPGraph* bounds = m_upperBounds[static_cast<size_t>(s)];
            QCPScatterStyle arrow = bounds->scatterStyle();
            arrow.setPen(QPen(colour, 1));
            bounds->setScatterStyle(arrow);
        }
    }
    m_referenceLine->setPen(QPen(kReference, 1));
    // The overlay in a colour of its own, dashed: cyan on screen, a darker blue on paper.
    const QColor overlay = m_printColours ? QColor(0, 90, 200) : QColor(0, 200, 255);
    for (size_t k = 0; k < m_overlayGraphs.size(); ++k) {
        QCPGraph* graph = m_overlayGraphs[k];
        // The overlay's points are drawn solid at 1.5 px and its curves dashed at 2 px, with
        // hollow markers so the current points stay visible.
        graph->setPen(QPen(overlay, k < 2 ? 1.5 : 2, k < 2 ? Qt::SolidLine : Qt::DashLine));
        QCPScatterStyle style = graph->scatterStyle();
        style.setPen(QPen(overlay, 1.5));
        style.setBrush(Qt::NoBrush);
        graph->setScatterStyle(style);
    }
    // The best estimate's curves dotted in amber: apart from the fitted red and the overlay's blue.
    const QColor second = m_printColours ? QColor(190, 110, 0) : QColor(255, 190, 0);
    for (QCPGraph* graph : m_secondCurves)
        graph->setPen(QPen(second, 2, Qt::DotLine));
    m_overlayLegend->setColor(overlay);
    m_overlayLegend->setPen(QPen(overlay));
    m_overlayLegend->setBrush(background);
    m_cursorX->setPen(QPen(foreground, 1, Qt::DashLine));
    m_cursorY->setPen(QPen(foreground, 1, Qt::DashLine));
    m_prompt->setColor(foreground);
    m_prompt->setBrush(background);
    m_prompt->setPen(QPen(foreground));
    // The keys copy the already styled Left, LeftBT and LeftRejected series, so this must come
    // after the loop above.
    for (const auto& [key, series] : {std::pair{m_measuredKey, BathtubChartModel::Left},
                                      std::pair{m_fittedKey, BathtubChartModel::LeftBT},
                                      std::pair{m_rejectedKey, BathtubChartModel::LeftRejected}}) {
        key->setPen(m_series[static_cast<size_t>(series)]->pen());
        key->setLineStyle(m_series[static_cast<size_t>(series)]->lineStyle());
        key->setScatterStyle(m_series[static_cast<size_t>(series)]->scatterStyle());
    }
    legend->setBrush(background);
    legend->setTextColor(foreground);
}

void BathtubChart::updateLegend() {
    // Measured and fitted entries are always listed. Rejected points appear only when either
    // rejected series holds data, and the best estimate appears once, for both its curves.
    std::vector<QCPGraph*> entries = {m_measuredKey, m_fittedKey};
    if (!m_series[BathtubChartModel::LeftRejected]->data()->isEmpty() ||
        !m_series[BathtubChartModel::RightRejected]->data()->isEmpty())
        entries.push_back(m_rejectedKey);
    if (m_secondModel)
        entries.push_back(m_secondCurves[0]);
    // Rebuilt only when an entry comes or goes: the chart refreshes at every measured point.
    bool same = legend->itemCount() == static_cast<int>(entries.size());
    for (size_t i = 0; same && i < entries.size(); ++i)
        same = legend->itemWithPlottable(entries[i]) == legend->item(static_cast<int>(i));
    if (same)
        return;
    // Entries are added back in the order of `entries`.
    legend->clearItems();
    for (QCPGraph* graph : entries)
        graph->addToLegend();
}

QStringList BathtubChart::legendNames() const {
    QStringList names;
    // Only items that stand for a plottable are named; any other legend item is skipped.
    for (int i = 0; i < legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i)))
            names << item->plottable()->name();
    return names;
}
