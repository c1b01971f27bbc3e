// SPDX-License-Identifier: MIT
// Printing: a picture of the main window fitted to one page, the data page's listing page by page, and the
// printer checks every print shares.
#pragma once

#include <QPixmap>
#include <string>

class Dialogs;
class Messenger;
class QPrinter;
class QWidget;

// Why the printer cannot print, or empty text when it can.
std::string unusablePrinter(QPrinter& printer);

// What the printer reported once the painter has ended: an error or an aborted job, or empty text.
std::string afterPrinting(QPrinter& printer);

// The main window as it now shows, at its own pixel size.
QPixmap captureFormPicture(QWidget& form);

// Portrait for a picture at least as tall as it is wide, landscape otherwise.
void setPrintOrientation(QPrinter& printer, const QPixmap& picture);

// Prints the picture on one page: orientation by its shape, the largest size with its aspect ratio that
// fits the printable area, at its top-left corner. Returns what went wrong, or empty text when the page
// was printed.
std::string printPictureToPage(QPrinter& printer, const QPixmap& picture);

// Prints lines of text (separated by CR LF or LF) in a fixed-width font sized so that the longest line
// fits the page width, as many pages as they need. Returns what went wrong, or empty text.
std::string printTextListing(QPrinter& printer, const std::string& text);

// "Print Window": captures the main window of `from`, shows the printer dialog and prints the picture on
// one page. A cancelled dialog prints nothing and says nothing; any other failure shows `failureMessage`.
// Returns true when the page was printed.
bool printMainWindow(QWidget& from, Dialogs& dialogs, Messenger& messenger,
                     const std::string& failureMessage);
