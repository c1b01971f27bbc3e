// SPDX-License-Identifier: MIT
// "Print Report": the report laid out on pages and painted.
#include "ReportPrinter.h"

#include "BathtubChart.h"
#include "CapturePrint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace {

// Print sizes, points.
constexpr double kBodyPt = 9;
constexpr double kHeadingPt = 10.5;
constexpr double kTitlePt = 17;
constexpr double kFooterPt = 7.5;
// Gap between the two summary columns and between side-by-side point tables; like the other sizes
// here it is multiplied by m_pt to become device pixels.
constexpr double kColumnGapPt = 20;
// Gap between the caption, value and interval cells of a summary row; fractions of it also set the
// small spaces under headings and above rules.
constexpr double kCellGapPt = 6;
constexpr double kBlockGapPt = 10;

// The chart's own drawing size, in the pixels its fonts are made for: about the size it has on screen,
// so that its text and lines keep the proportions they have there once scaled to the page.
constexpr double kChartDrawWidth = 800;
// With the 800-pixel drawing width this gives a drawing 480 pixels high when the page box keeps
// the full aspect; layOutChart may shorten the box, and paintChart then records a shorter drawing
// to match.
constexpr double kChartAspect = 0.6; // height / width

// Warnings print in this colour; the quiet grey is for the interval heading and note, "no points"
// and the footer; the rule grey is for the horizontal lines.
const QColor kWarningColour(0xb3, 0x59, 0x00);
const QColor kQuietColour(0x55, 0x55, 0x55);
const QColor kRuleColour(0x99, 0x99, 0x99);

// Every report font is built from a point size and measured against m_printer, so its size in
// device pixels follows the printer's resolution; the style hint lets Qt pick another sans-serif
// face when the named one is missing.
QFont reportFont(double points, bool bold = false, bool italic = false) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Lines break between words; a word wider than the box (a long file name, an identification reply)
// breaks anywhere rather than run past it.
int wrapFlags(const QFontMetricsF& metrics, const QString& text, double width) {
    // Each space-separated word is checked, and one word wider than the box is enough to add
    // wrap-anywhere for the whole text; SkipEmptyParts keeps runs of spaces from giving empty
    // words.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > width)
            return Qt::TextWordWrap | Qt::TextWrapAnywhere;
    return Qt::TextWordWrap;
}

// Report content is held as std::string and read here as UTF-8 for Qt.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Only references are kept, so content and chart must outlive this object; the chart's paint step
// reads the chart when print runs it.
ReportPrinter::ReportPrinter(const ReportContent& content, BathtubChart& chart)
    : m_content(content), m_chart(chart) {}

// Layout and painting are separate passes: layOut fills m_pages with deferred paint steps, then
// each page is painted in order, so the page count is known before any footer is drawn.
std::string ReportPrinter::print(QPrinter& printer) {
    // A non-empty reason from the check ends printing before anything on the printer is changed.
    if (std::string why = unusablePrinter(printer); !why.empty())
        return why;
    // The chart lays its text out for the resolution of its screen: printed at that resolution, its text
    // keeps its size beside its lines. The page stays vector graphics at any resolution.
    printer.setResolution(m_chart.logicalDpiY());
    printer.setCreator(QStringLiteral("Quindle"));
    QPainter painter;
    if (!painter.begin(&printer))
        return "The printer could not start the page";
    // Layout runs after the resolution is set and the painter has begun, so m_pt, m_width and
    // m_bottom are in the device pixels the painter draws in.
    layOut(printer);
    const int pages = static_cast<int>(m_pages.size());
    for (int page = 0; page < pages; ++page) {
        // The first page comes with begin; each later one needs newPage, and on failure the
        // painter is ended before returning.
        if (page > 0 && !printer.newPage()) {
            painter.end();
            return "The printer could not start a new page";
        }
        for (const Paint& paint : m_pages[static_cast<size_t>(page)])
            paint(painter);
        // The footer goes on top of the page's steps, with a one-based page number and the total
        // from the finished layout, e.g. "Page 2 of 3".
        paintFooter(painter, page + 1, pages);
    }
    painter.end();
    // The painter is ended first, which ends the print job, and afterPrinting then decides the
    // result.
    return afterPrinting(printer);
}

// m_pages is rebuilt from scratch, so a second print on the same object starts clean; m_printer is
// kept for the font metrics used in layout and in the footer.
void ReportPrinter::layOut(QPrinter& printer) {
    m_printer = &printer;
    m_pages.clear();
    // Points are 1/72 inch: at 96 dpi m_pt is 1.333, so 9-point body text is 12 device pixels.
    m_pt = printer.logicalDpiY() / 72.0;
    // The painter's origin is the top-left corner of the printable area.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    m_width = page.width();
    // Two footer lines stay free below the body; paintFooter draws in the second of them, one line
    // below m_bottom.
    m_bottom = page.height() - 2 * QFontMetricsF(reportFont(kFooterPt), &printer).lineSpacing();
    startPage();
    // Blocks are laid out in the order they appear on paper; each step advances m_y and may start
    // a new page.
    layOutTitle();
    layOutSummary();
    layOutNotes();
    layOutChart();
    layOutPoints();
}

// A new page is an empty list of paint steps, with m_y back at the top of the printable area.
void ReportPrinter::startPage() {
    m_pages.emplace_back();
    m_y = 0;
}

void ReportPrinter::keepTogether(double height) {
    // The m_y > 0 test keeps a block taller than a whole page from opening empty pages: at the top
    // of a page it is placed anyway and runs past m_bottom.
    if (m_y > 0 && m_y + height > m_bottom)
        startPage();
}

double ReportPrinter::wrappedHeight(const QFont& font, const QString& text, double width) const {
    const QFontMetricsF metrics(font, m_printer);
    // The box is effectively unbounded in height, so the bounding rectangle gives the full height
    // of the wrapped text.
    return metrics.boundingRect(QRectF(0, 0, width, 1e9), wrapFlags(metrics, text, width), text).height();
}

double ReportPrinter::placeText(const QRectF& box, const QFont& font, const QString& text, int flags,
                                const QColor& colour) {
    // The wrap flags are added to the caller's alignment flags, not put in their place.
    flags |= wrapFlags(QFontMetricsF(font, m_printer), text, box.width());
    // A zero-height box grows to the text; a taller box keeps its height, so bottom-aligned text
    // sits at its foot.
    const double height = std::max(box.height(), wrappedHeight(font, text, box.width()));
    const QRectF at(box.left(), box.top(), box.width(), height);
    // Font, text, flags and colour are captured by value, so the step outlives the caller's
    // temporaries; it runs only when print paints this page.
    m_pages.back().push_back([at, font, text, flags, colour](QPainter& p) {
        p.setFont(font);
        p.setPen(colour);
        p.drawText(at, flags, text);
    });
    return height;
}

void ReportPrinter::layOutTitle() {
    const QFont title = reportFont(kTitlePt, true);
    const double height = QFontMetricsF(title, m_printer).lineSpacing();
    // Title and printed time share one line box, the title at the left and the time at the right,
    // both aligned to its bottom.
    placeText(QRectF(0, m_y, m_width, height), title, qs(m_content.title), Qt::AlignLeft | Qt::AlignBottom);
    placeText(QRectF(0, m_y, m_width, height), reportFont(kBodyPt),
              QStringLiteral("Printed ") + qs(m_content.printedAt), Qt::AlignRight | Qt::AlignBottom);
    // Three points of space separate the title line from the rule beneath it.
    m_y += height + 3 * m_pt;
    // The rule's position and width are copied into locals for the by-value capture, since m_y
    // keeps moving after this.
    const double y = m_y;
    const double width = m_width;
    // A 0.75-point pen is one device pixel at 96 dpi.
    const double pen = 0.75 * m_pt;
    m_pages.back().push_back([y, width, pen](QPainter& p) {
        p.setPen(QPen(kRuleColour, pen));
        p.drawLine(QPointF(0, y), QPointF(width, y));
    });
    m_y += kBlockGapPt * m_pt;
}

void ReportPrinter::layOutSummary() {
    // Two equal columns with one gap: a 700-pixel width at m_pt 1.333 gives (700 − 26.7) / 2 ≈
    // 336.7 pixels each.
    const double columnWidth = (m_width - kColumnGapPt * m_pt) / 2;
    // The split is capped at the section count, so an oversized value puts every section on the
    // left and leaves the right column empty.
    const size_t split = std::min(m_content.firstColumnSections, m_content.sections.size());
    const double top = m_y;
    const double left = layOutColumn(0, split, 0, columnWidth);
    // Both columns start at the same top, and the block ends below the longer of the two.
    m_y = top;
    const double right =
        layOutColumn(split, m_content.sections.size(), columnWidth + kColumnGapPt * m_pt, columnWidth);
    m_y = std::max(left, right);
}

double ReportPrinter::layOutColumn(size_t first, size_t last, double left, double width) {
    const QFont body = reportFont(kBodyPt);
    const QFont heading = reportFont(kHeadingPt, true);
    const QFont note = reportFont(kBodyPt - 1, false, true);
    const QFontMetricsF metrics(body, m_printer);
    const QString intervalHeading = QStringLiteral("95 % interval");
    // The captions line up in one column, the values in the next, and the intervals at the right edge.
    double captionWidth = 0, intervalWidth = 0;
    // The first pass measures the widest caption and interval across every section of the column,
    // so all its sections line up on the same cell edges; the second pass places the text.
    for (size_t s = first; s < last; ++s)
        for (const ReportRow& r : m_content.sections[s].rows) {
            captionWidth = std::max(captionWidth, metrics.horizontalAdvance(qs(r.caption)));
            // The interval cell is at least as wide as its italic heading, but only when some row
            // has an interval; with none, intervalWidth stays 0 and the value cell takes the rest
            // of the row.
            if (!r.interval.empty())
                intervalWidth = std::max({intervalWidth, metrics.horizontalAdvance(qs(r.interval)),
                                          QFontMetricsF(note, m_printer).horizontalAdvance(intervalHeading)});
        }
    // Captions take at most 55% of the column; a longer caption wraps within that width instead of
    // squeezing the value.
    captionWidth = std::min(captionWidth, 0.55 * width);
    const double gap = kCellGapPt * m_pt;
    const double valueLeft = left + captionWidth + gap;
    // Example: width 336.7, captions 150, gap 8 and intervals 90 give a value cell of 336.7 − 150
    // − 8 − 98 = 80.7 pixels.
    const double valueWidth = width - captionWidth - gap - (intervalWidth > 0 ? intervalWidth + gap : 0);
    const double intervalLeft = left + width - intervalWidth;

    for (size_t s = first; s < last; ++s) {
        const ReportSection& section = m_content.sections[s];
        // Each section after the first has 0.6 of a block gap above it.
        if (s > first)
            m_y += 0.6 * kBlockGapPt * m_pt;
        const double headingHeight = QFontMetricsF(heading, m_printer).lineSpacing();
        placeText(QRectF(left, m_y, width, headingHeight), heading, qs(section.title));
        // The interval heading shows only over sections with at least one interval, while the
        // interval cell's width is shared by the whole column.
        const bool intervals = std::any_of(section.rows.begin(), section.rows.end(),
                                           [](const ReportRow& r) { return !r.interval.empty(); });
        if (intervals)
            placeText(QRectF(intervalLeft, m_y, intervalWidth, headingHeight), note, intervalHeading,
                      Qt::AlignRight | Qt::AlignBottom, kQuietColour);
        m_y += headingHeight + 0.2 * kCellGapPt * m_pt;
        for (const ReportRow& r : section.rows) {
            // Caption and value boxes have zero height, so each grows to its wrapped text, and the
            // row advances by the taller of the two.
            double height = placeText(QRectF(left, m_y, captionWidth, 0), body, qs(r.caption));
            height = std::max(height, placeText(QRectF(valueLeft, m_y, valueWidth, 0), body, qs(r.value)));
            if (!r.interval.empty())
                placeText(QRectF(intervalLeft, m_y, intervalWidth, 0), body, qs(r.interval), Qt::AlignRight);
            m_y += height;
        }
    }
    return m_y;
}

void ReportPrinter::layOutNotes() {
    // Each note runs the full width with half a block gap above it: the interval note first, then
    // the warnings followed by the fit warnings, then the plain notes.
    const double gap = 0.5 * kBlockGapPt * m_pt;
    if (!m_content.intervalNote.empty()) {
        m_y += gap;
        m_y += placeText(QRectF(0, m_y, m_width, 0), reportFont(kBodyPt - 1, false, true),
                         qs(m_content.intervalNote), 0, kQuietColour);
    }
    // The fit warnings are appended to a copy, leaving the content unchanged.
    std::vector<std::string> warnings = m_content.warnings;
    warnings.insert(warnings.end(), m_content.fitWarnings.begin(), m_content.fitWarnings.end());
    for (const std::string& warning : warnings) {
        m_y += gap;
        m_y +=
            placeText(QRectF(0, m_y, m_width, 0), reportFont(kBodyPt, true), qs(warning), 0, kWarningColour);
    }
    for (const std::string& note : m_content.notes) {
        m_y += gap;
        m_y += placeText(QRectF(0, m_y, m_width, 0), reportFont(kBodyPt - 1, false), qs(note));
    }
    m_y += kBlockGapPt * m_pt;
}

void ReportPrinter::layOutChart() {
    // The chart spans the full width at 0.6 of it in height: 700 pixels wide gives 420 tall.
    double height = m_width * kChartAspect;
    // A little less height still reads well; much less goes to a page of its own.
    if (m_y + height > m_bottom && m_bottom - m_y >= 0.8 * height)
        height = m_bottom - m_y;
    keepTogether(height);
    const QRectF target(0, m_y, m_width, height);
    // Capturing this means the chart is drawn from its state when the page is painted, and the
    // printer object must still exist then.
    m_pages.back().push_back([this, target](QPainter& p) { paintChart(p, target); });
    m_y += height + kBlockGapPt * m_pt;
}

void ReportPrinter::paintChart(QPainter& painter, const QRectF& target) {
    const int width = static_cast<int>(kChartDrawWidth);
    // The drawing width is fixed and the height follows the target's shape: a 700 × 380 target
    // gives round(800 × 380 / 700) = 434.
    const int height = static_cast<int>(std::lround(kChartDrawWidth * target.height() / target.width()));
    // Recorded at the chart's own size and played back scaled: its fonts keep their size relative to the
    // chart instead of being made for the printer's resolution.
    QPicture picture;
    // Print colours are on only while recording and the earlier setting comes back after, so the
    // chart on screen keeps its own colours.
    const bool wasPrintColours = m_chart.printColours();
    m_chart.setPrintColours(true);
    {
        // The inner scope ends the recorder before playback, since a QPicture is complete only
        // once its painter has ended.
        QCPPainter recorder(&picture);
        // Vectorized mode without caching keeps the recording as drawing operations rather than
        // cached pixmaps.
        recorder.setMode(QCPPainter::pmVectorized);
        recorder.setMode(QCPPainter::pmNoCaching);
        // Hairlines would print one printer dot wide: every line scales with the chart.
        recorder.setMode(QCPPainter::pmNonCosmetic);
        m_chart.toPainter(&recorder, width, height);
    }
    m_chart.setPrintColours(wasPrintColours);
    painter.save();
    painter.translate(target.topLeft());
    // The scale maps the 800-wide drawing onto the target: 0.875 per drawing pixel for a 700-pixel
    // target, about the same both ways since the height came from the same ratio.
    painter.scale(target.width() / width, target.height() / height);
    // The clip is in drawing coordinates, keeping anything beyond the chart's own size off the
    // page.
    painter.setClipRect(QRectF(0, 0, width, height));
    painter.drawPicture(QPointF(0, 0), picture);
    painter.restore();
}

// The point tables stand side by side across the page and break onto new pages together, row for
// row.
void ReportPrinter::layOutPoints() {
    const QFont body = reportFont(kBodyPt);
    const QFont bold = reportFont(kBodyPt, true);
    const QFont heading = reportFont(kHeadingPt, true);
    const QFont note = reportFont(kBodyPt, false, true);
    const double rowHeight = QFontMetricsF(body, m_printer).lineSpacing();
    const double headingHeight = QFontMetricsF(heading, m_printer).lineSpacing();
    const double columnsHeight = rowHeight + 0.4 * kCellGapPt * m_pt;
    const size_t tables = m_content.pointTables.size();
    // With no tables, neither heading nor space is added.
    if (tables == 0)
        return;
    // rows is the longest table's row count, and at least one so an empty table still gets its "no
    // points" row.
    size_t rows = 1; // an edge without points says so on a row of its own
    for (const ReportPointTable& t : m_content.pointTables)
        rows = std::max(rows, t.rows.size());

    const double gap = kColumnGapPt * m_pt;
    // Equal widths: two tables on 700 pixels with a 26.7 gap are 336.7 each.
    const double tableWidth = (m_width - gap * static_cast<double>(tables - 1)) / static_cast<double>(tables);
    // Shares of a table's width: number, delay in ps, delay in UI, BER.
    const double shares[4] = {0.13, 0.27, 0.29, 0.31};

    // The section heading, a table title, the column heads and up to three rows are kept together,
    // so the heading never ends a page alone.
    keepTogether(2 * headingHeight + columnsHeight +
                 static_cast<double>(std::min<size_t>(rows, 3)) * rowHeight);
    m_y += placeText(QRectF(0, m_y, m_width, headingHeight), heading, QStringLiteral("Measured Points"));
    // Each pass fills one page with as many rows as fit, continuing from done, then starts a new
    // page until every row of the longest table is placed.
    for (size_t done = 0;;) {
        const double room = m_bottom - m_y - headingHeight - columnsHeight;
        // At least one row goes on each page even when the room holds less than one whole row, so
        // the loop always advances; room 500 at rowHeight 16 fits 31 rows.
        const size_t fit = std::max<size_t>(1, static_cast<size_t>(std::floor(room / rowHeight)));
        const size_t count = std::min(fit, rows - done);
        for (size_t k = 0; k < tables; ++k) {
            const ReportPointTable& t = m_content.pointTables[k];
            const double left = static_cast<double>(k) * (tableWidth + gap);
            double y = m_y;
            // On continuation pages each title ends in " (continued)".
            const QString title = qs(t.title) + (done > 0 ? QStringLiteral(" (continued)") : QString());
            placeText(QRectF(left, y, tableWidth, headingHeight), bold, title,
                      Qt::AlignLeft | Qt::AlignBottom);
            y += headingHeight;
            double x = left;
            for (int c = 0; c < 4; ++c) {
                const double w = shares[c] * tableWidth;
                // pointColumns must hold at least four headings, one per share.
                placeText(QRectF(x, y, w, rowHeight), bold,
                          qs(m_content.pointColumns[static_cast<size_t>(c)]), Qt::AlignRight);
                x += w;
            }
            // A thin rule goes under the column heads, a little below their line.
            const double ruleY = y + rowHeight + 0.2 * kCellGapPt * m_pt;
            const double pen = 0.5 * m_pt;
            m_pages.back().push_back([left, ruleY, tableWidth, pen](QPainter& p) {
                p.setPen(QPen(kRuleColour, pen));
                p.drawLine(QPointF(left, ruleY), QPointF(left + tableWidth, ruleY));
            });
            y += columnsHeight;
            // "no points" shows only on the first page of a table without rows.
            if (t.rows.empty() && done == 0)
                placeText(QRectF(left, y, tableWidth, rowHeight), note, QStringLiteral("no points"),
                          Qt::AlignRight, kQuietColour);
            // A shorter table stops at its own last row, while the page still advances by count
            // rows of the longest one.
            for (size_t r = done; r < done + count && r < t.rows.size(); ++r, y += rowHeight) {
                x = left;
                for (int c = 0; c < 4; ++c) {
                    const double w = shares[c] * tableWidth;
                    placeText(QRectF(x, y, w, rowHeight), body, qs(t.rows[r][static_cast<size_t>(c)]),
                              Qt::AlignRight);
                    x += w;
                }
            }
        }
        m_y += headingHeight + columnsHeight + static_cast<double>(count) * rowHeight;
        done += count;
        if (done >= rows)
            break;
        startPage();
    }
}

// Painted directly rather than as a layout step, because it needs the page number and the total,
// known only once layout is done.
void ReportPrinter::paintFooter(QPainter& painter, int page, int pages) const {
    const QFont font = reportFont(kFooterPt);
    const double height = QFontMetricsF(font, m_printer).lineSpacing();
    const QRectF box(0, m_bottom + height, m_width, height);
    painter.setFont(font);
    painter.setPen(kQuietColour);
    painter.drawText(box, Qt::AlignLeft, qs(m_content.title + ", printed " + m_content.printedAt));
    // Both texts share one box: title and printed time at the left, the page count at the right.
    painter.drawText(box, Qt::AlignRight, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}
