// SPDX-License-Identifier: MIT
// The bathtub chart widget: draws the chart model's six series, the measured points' error bars when
// asked, the reference line at the extrapolation limit and the fixed axes, with zoom, cursor tracking and
// print colours.
#pragma once

#include "BathtubChartModel.h"
#include "MeasurementRecord.h"
#include "OverlayMeasurement.h"

#include <qcustomplot.h>

class BathtubChart : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr double kXMinimumUI = -0.25;
    static constexpr double kXMaximumUI = 1.25;
    static constexpr double kYMaximumBER = 1;

    explicit BathtubChart(const BathtubChartModel& model, QWidget* parent = nullptr);

    // Draws what the model now holds: its points, its reference line and its axis floor.
    void refresh();
    // Back to the full, unzoomed view.
    void resetView();
    // Mouse zoom by dragging a rectangle, along the allowed directions; neither returns to the full view.
    void setZoomAllowed(bool horizontal, bool vertical);
    bool horizontalZoom() const { return m_zoomH; }
    bool verticalZoom() const { return m_zoomV; }

    // A cross-hair that follows the mouse, with the UI, the delay in ps and the BER under it
    // (cursorPromptText).
    void setCursorTracking(bool on);
    // The measurement whose bit period and eye crossing turn the cursor's UI into a delay in ps; none, or
    // one without a bit period, shows the UI alone. The chart keeps a reference: the caller keeps
    // `record` alive.
    void showDelaysOf(const MeasurementRecord* record) { m_record = record; }
    bool cursorTracking() const { return m_cursorOn; }
    QString cursorPrompt() const;
    // Moves the cursor to chart coordinates, as a mouse move there does.
    void trackCursorAt(double xUI, double yBER);

    // The vertical axis as Q, the Gaussian tail quantile of the BER, on a linear scale marked in BER
    // values (qAxisTicks): a Gaussian edge is a straight line there. Off: the logarithmic BER axis.
    void setQScale(bool on);
    bool qScale() const { return m_qScale; }

    // Each measured point's 95 % interval as a bar through it; a point whose reading counted no error as
    // an arrow pointing down from its upper bound, in place of the point. Off: the points alone.
    void setErrorBars(bool on);
    bool errorBars() const { return m_errorBars; }
    QCPErrorBars* errorBarsOf(int series) const { return m_bars[static_cast<size_t>(series)]; }
    QCPGraph* upperBoundsOf(int series) const { return m_upperBounds[static_cast<size_t>(series)]; }

    // Another measurement drawn over this one, dashed and in a colour of its own, with its name and TJ in
    // a legend; none removes it. The chart keeps a reference: the caller keeps `overlay` alive.
    void setOverlay(const OverlayMeasurement* overlay);
    const OverlayMeasurement* overlay() const { return m_overlay; }
    QCPGraph* overlayGraph(int series) const;
    QString overlayLegend() const;

    // Another fit's curves of this measurement (series 4 and 5 of `curves`), dotted and in a colour of
    // their own: the best estimate's beside the chosen fit's. None removes them. The chart keeps a
    // reference: the caller keeps `curves` alive.
    void setSecondCurves(const BathtubChartModel* curves);
    QCPGraph* secondCurve(int side) const { return m_secondCurves[static_cast<size_t>(side)]; }

    // White background and black foreground for printing, or the black screen background.
    void setPrintColours(bool print);
    bool printColours() const { return m_printColours; }

    QCPGraph* seriesGraph(int series) const { return m_series[static_cast<size_t>(series)]; }
    // The names the legend under the chart shows, in its order: the measured points and the fitted
    // curve, the rejected points while there are any, the best estimate's curve while it is drawn.
    QStringList legendNames() const;
    QCPItemStraightLine* referenceLine() const { return m_referenceLine; }

private:
    void applyColours();
    // Sets a graph's points from a model series, in the view's vertical units.
    void plotSeries(QCPGraph* graph, const BathtubChartModel& model, int series);
    // The current measurement's points of a series, with their error bars and upper bounds when shown.
    void plotMeasuredSeries(int series);
    // The vertical range of the full view: from a decade below the limits up to BER 1 (about BER 0.3 in Q).
    QCPRange fullYRange() const;
    void mouseMoved(QMouseEvent* event);

    // Shows, in the legend, the entries of what is drawn now.
    void updateLegend();

    const BathtubChartModel& m_model;
    const MeasurementRecord* m_record = nullptr;
    // Graphs without points that stand in the legend for the measured, fitted and rejected series,
    // drawn as those are: the series keep their own names.
    QCPGraph* m_measuredKey = nullptr;
    QCPGraph* m_fittedKey = nullptr;
    QCPGraph* m_rejectedKey = nullptr;
    std::array<QCPGraph*, BathtubChartModel::kSeriesCount> m_series{};
    // Per series of measured points (accepted and rejected): the bars, and the arrows of upper bounds.
    static constexpr int kMeasuredSeries = BathtubChartModel::LeftBT;
    std::array<QCPErrorBars*, kMeasuredSeries> m_bars{};
    std::array<QCPGraph*, kMeasuredSeries> m_upperBounds{};
    bool m_errorBars = false;
    QCPItemStraightLine* m_referenceLine = nullptr;
    QCPItemStraightLine* m_cursorX = nullptr;
    QCPItemStraightLine* m_cursorY = nullptr;
    QCPItemText* m_prompt = nullptr;
    QCPTextElement* m_title = nullptr;
    QSharedPointer<QCPAxisTicker> m_berTicker;
    QSharedPointer<QCPAxisTickerText> m_qTicker;
    bool m_qScale = false;
    const OverlayMeasurement* m_overlay = nullptr;
    // The overlay's measured points of each edge and its two curves.
    std::array<QCPGraph*, 4> m_overlayGraphs{};
    QCPItemText* m_overlayLegend = nullptr;
    const BathtubChartModel* m_secondModel = nullptr;
    std::array<QCPGraph*, 2> m_secondCurves{};
    bool m_zoomH = false;
    bool m_zoomV = false;
    bool m_cursorOn = false;
    bool m_printColours = false;
};
