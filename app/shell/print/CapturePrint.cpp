// SPDX-License-Identifier: MIT
// Printing a picture of the main window, and the data page's listing.
#include "CapturePrint.h"

#include "Dialogs.h"
#include "Messenger.h"
#include "PrintLayout.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <exception>

// An invalid printer gives a reason; otherwise empty text.
std::string unusablePrinter(QPrinter& printer) {
    if (!printer.isValid())
        return "The printer is not available";
    return {};
}

// Error is checked before Aborted, so a job in the Error state reports the error.
std::string afterPrinting(QPrinter& printer) {
    if (printer.printerState() == QPrinter::Error)
        return "The printer reported an error";
    if (printer.printerState() == QPrinter::Aborted)
        return "The print job was aborted";
    return {};
}

// Grabs the whole top-level window of the widget, not just the widget itself.
QPixmap captureFormPicture(QWidget& form) {
    return form.window()->grab();
}

void setPrintOrientation(QPrinter& printer, const QPixmap& picture) {
    printer.setPageOrientation(printsInLandscape(picture.width(), picture.height()) ? QPageLayout::Landscape
                                                                                    : QPageLayout::Portrait);
}

// The null-picture check comes first, so an empty capture is reported before the printer is
// consulted.
std::string printPictureToPage(QPrinter& printer, const QPixmap& picture) {
    if (picture.isNull())
        return "There is no picture to print";
    if (std::string why = unusablePrinter(printer); !why.empty())
        return why;
    // Set before begin, so the page starts in the chosen orientation.
    setPrintOrientation(printer, picture);
    QPainter painter;
    if (!painter.begin(&printer))
        return "The printer could not start the page";
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const PrintedSize size = fitPictureToPage(picture.width(), picture.height(), page.width(), page.height());
    // The painter's origin is the top-left corner of the printable area.
    painter.drawPixmap(QRectF(0, 0, size.width, size.height), picture, QRectF(picture.rect()));
    // The painter ends before the state is read, so afterPrinting sees the finished job.
    painter.end();
    return afterPrinting(printer);
}

std::string printTextListing(QPrinter& printer, const std::string& text) {
    if (std::string why = unusablePrinter(printer); !why.empty())
        return why;
    QString all = QString::fromStdString(text);
    // Both line endings are handled because CR LF is turned into LF before splitting.
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = all.split(QLatin1Char('\n'));
    // A text ending in a newline would otherwise print one empty line at the end.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QPainter painter;
    if (!painter.begin(&printer))
        return "The printer could not start the page";
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(10);
    // Starts at 1, so an empty listing is measured as a one-character line.
    qsizetype widest = 1;
    for (const QString& line : lines)
        widest = std::max(widest, line.size());
    // Shrink the font until the widest line fits, but not below a size that still reads on paper.
    for (QFontMetricsF m(font, &printer);
         m.horizontalAdvance(QString(widest, QLatin1Char('0'))) > page.width() && font.pointSizeF() > 5;
         m = QFontMetricsF(font, &printer))
        font.setPointSizeF(font.pointSizeF() - 0.5);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    // At least one line per page, even if one line is taller than the page.
    const int perPage = std::max(1, static_cast<int>(page.height() / metrics.lineSpacing()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0 && i % perPage == 0 && !printer.newPage()) {
            painter.end();
            return "The printer could not start a new page";
        }
        // Adding the ascent puts the top of each page's first line at the top edge of the
        // printable area.
        const double y = static_cast<double>(i % perPage) * metrics.lineSpacing() + metrics.ascent();
        painter.drawText(QPointF(0, y), lines[i]);
    }
    painter.end();
    return afterPrinting(printer);
}

bool printMainWindow(QWidget& from, Dialogs& dialogs, Messenger& messenger,
                     const std::string& failureMessage) {
    std::string failure;
    try {
        const QPixmap picture = captureFormPicture(from);
        QPrinter printer(QPrinter::HighResolution);
        // Set before the dialog, so the dialog opens with the picture's orientation.
        setPrintOrientation(printer, picture);
        if (!dialogs.choosePrinter(&from, printer))
            return false;
        failure = printPictureToPage(printer, picture);
    } catch (const std::exception& e) {
        // The exception's text only marks a failure; the user sees failureMessage, not the
        // exception text.
        failure = e.what();
    }
    if (failure.empty())
        return true;
    messenger.showMessage(failureMessage);
    return false;
}
