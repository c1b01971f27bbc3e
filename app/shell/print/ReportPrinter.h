// SPDX-License-Identifier: MIT
// "Print Report": lays the report's text and the bathtub chart out on the printer's pages and paints
// them with QPainter, so that text stays text and the chart stays lines on paper and in a PDF file.
#pragma once

#include "ReportContent.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class BathtubChart;
class QFont;
class QPainter;
class QPrinter;

class ReportPrinter {
public:
    // The chart is printed as it is shown (log or Q scale, zoom, overlay), in its print colours; it keeps
    // a reference to both.
    ReportPrinter(const ReportContent& content, BathtubChart& chart);

    // Paints the report on `printer`: the title, the summary in two columns, the warnings and the chart on
    // the first page, then the points of both edges side by side, on as many pages as they need, each
    // numbered in its footer. Returns what went wrong, or empty text when every page was printed.
    std::string print(QPrinter& printer);

private:
    using Paint = std::function<void(QPainter&)>;

    void layOut(QPrinter& printer);
    void layOutTitle();
    void layOutSummary();
    // The sections [first, last) as one column at `left`, `width` wide, from the current height; returns
    // where the column ends, device pixels.
    double layOutColumn(size_t first, size_t last, double left, double width);
    void layOutNotes();
    void layOutChart();
    void layOutPoints();
    // Text at `box` on the current page in `font`, wrapped at its width; returns the height it takes (at
    // least the box's), device pixels.
    double placeText(const QRectF& box, const QFont& font, const QString& text, int flags = 0,
                     const QColor& colour = Qt::black);
    double wrappedHeight(const QFont& font, const QString& text, double width) const;
    // A block `height` tall goes on this page when it fits, otherwise at the top of a new one.
    void keepTogether(double height);
    void startPage();
    void paintChart(QPainter& painter, const QRectF& target);
    void paintFooter(QPainter& painter, int page, int pages) const;

    const ReportContent& m_content;
    BathtubChart& m_chart;
    QPrinter* m_printer = nullptr;
    std::vector<std::vector<Paint>> m_pages;
    double m_pt = 1;     // device pixels per point
    double m_width = 0;  // of the printable area, device pixels
    double m_bottom = 0; // where the body ends above the footer, device pixels
    double m_y = 0;      // where the next block goes on the current page, device pixels
};
