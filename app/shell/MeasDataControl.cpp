// SPDX-License-Identifier: MIT
// The "Measurement Data" page.
#include "MeasDataControl.h"

#include "CapturePrint.h"
#include "LogFile.h"
#include "MeasurementDataText.h"
#include "PageWidgets.h"
#include "ResultsExport.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// The one message shown for every refused edit, whether it came from a key or a right click.
constexpr const char* kCannotEdit = "Cannot edit the measurement data";

// Keys that only move, select or copy: they keep their usual meaning in a read-only list.
bool leavesTextAlone(QKeyEvent* event) {
    // Copy and Select All are matched through the platform's key bindings, so whatever keys the
    // platform binds to them pass. Any key not listed below counts as an edit.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return true;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// Every CRLF pair becomes a single newline, so "a\r\nb" shows as the two lines "a" and "b" with no
// stray carriage return.
QString displayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace

RawDataTextBox::RawDataTextBox(Messenger& messenger, QWidget* parent)
    : QPlainTextEdit(parent), m_messenger(messenger) {
    setObjectName(QStringLiteral("RawDataTextBox"));
    setAccessibleName(QStringLiteral("Measurement Data Results"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptDrops(false);
    // Lines are not wrapped, so each row of the list stays on one line under the headings.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The monospace style hint lets Qt choose another fixed-width font if this one is not
    // installed, which keeps the columns aligned.
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
}

void RawDataTextBox::refuse() {
    m_messenger.showMessage(kCannotEdit);
}

// Keys that only move, select or copy go to the base editor. Any other key is consumed and
// answered with the message, so typing shows why nothing changes.
void RawDataTextBox::keyPressEvent(QKeyEvent* event) {
    if (leavesTextAlone(event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    refuse();
}

void RawDataTextBox::mousePressEvent(QMouseEvent* event) {
    // A right click is refused as it goes down. Other buttons pass on, so the mouse can still
    // select text.
    if (event->button() == Qt::RightButton) {
        event->accept();
        refuse();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void RawDataTextBox::contextMenuEvent(QContextMenuEvent* event) {
    // The right button was refused as it went down; a menu key opens nothing either.
    event->accept();
}

void RawDataTextBox::inputMethodEvent(QInputMethodEvent* event) {
    // Composed input is accepted and dropped, so it never reaches the text.
    event->accept();
}

MeasDataControl::MeasDataControl(ShellServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_text(new RawDataTextBox(services.messenger)),
      m_status(new QLabel) {
    setObjectName(QStringLiteral("MeasDataControl"));
    auto* title = makeTitle("MeasDataLabel", QStringLiteral("Measurement Data Results"));

    // The headings stand over the list's columns: each as wide as its column, in characters of the
    // list's fixed-width font, from the left edge of the list's text.
    auto* headings = new QHBoxLayout;
    headings->setSpacing(0);
    // The headings start where the list's text starts. For example, a frame of 1 and a document
    // margin of 4 put the first heading 5 pixels in.
    const int margin = m_text->frameWidth() + static_cast<int>(m_text->document()->documentMargin());
    headings->setContentsMargins(margin, 0, 0, 0);
    // Widths are counted in characters of the list. The last column has 0, so it keeps its natural
    // width.
    const struct {
        const char* name;
        const char* caption;
        int characters;
    } columns[] = {{"MeasLabel4", "Point Number", 30},
                   {"MeasLabel5", "Left / Right", 35},
                   {"MeasLabel1", "BER", 26},
                   {"MeasLabel2", "Delay in PS", 24},
                   {"MeasLabel3", "Delay in UI", 0}};
    const QFontMetrics list(m_text->font());
    for (const auto& c : columns) {
        auto* heading = new QLabel(QString::fromLatin1(c.caption));
        heading->setObjectName(QString::fromLatin1(c.name));
        // The heading is as wide as that many zeros in the list's font. "Point Number" gets 30
        // zeros, which in a fixed-width font spans exactly 30 columns of the list.
        if (c.characters > 0)
            heading->setFixedWidth(list.horizontalAdvance(QString(c.characters, QLatin1Char('0'))));
        headings->addWidget(heading);
    }
    // The stretch keeps the headings packed to the left instead of spread over the row.
    headings->addStretch();
    m_status->setObjectName(QStringLiteral("MeasStatusLabel"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* print = makeButton(this, "MeasPrintButton", QStringLiteral("Print Data"));
    auto* save = makeButton(this, "MeasSaveToCSVFileButton", QStringLiteral("Save To CSV File"));
    auto* help = makeButton(this, "MeasDataHelpButton", QStringLiteral("Meas Data Result Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(save);
    // The status label takes the spare width between the save and help buttons.
    buttons->addWidget(m_status, 1);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(headings);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);

    connect(print, &QPushButton::clicked, this, &MeasDataControl::printClicked);
    connect(save, &QPushButton::clicked, this, &MeasDataControl::saveClicked);
    connect(help, &QPushButton::clicked, this, [this] { m_services.help.showHelp(HelpViewer::kDataPage); });
}

void MeasDataControl::UpdateData() {
    try {
        // measurementDataText returns no text when the record's bit period is rejected; the
        // message then comes from illegalBitPeriodMessage and the list keeps what it showed
        // before.
        const std::optional<std::string> text = measurementDataText(m_services.state.record);
        if (!text) {
            m_services.messenger.showMessage(illegalBitPeriodMessage(m_services.state.record));
            return;
        }
        m_text->setPlainText(displayText(*text));
    } catch (const std::exception& e) {
        m_services.messenger.showMessage(std::string("Error in Updating Measurement Data\r\n") + e.what());
    }
}

void MeasDataControl::Initialize() {
    m_text->clear();
}

void MeasDataControl::printClicked() {
    const MeasurementRecord& record = m_services.state.record;
    // The text is built before the printer is chosen, so a rejected bit period never opens the
    // printer dialog.
    const std::optional<std::string> list = measurementDataText(record);
    if (!list) {
        m_services.messenger.showMessage(illegalBitPeriodMessage(record));
        return;
    }
    std::string failure;
    try {
        QPrinter printer(QPrinter::HighResolution);
        // The lines are wide; across the page they print at a size that reads.
        printer.setPageOrientation(QPageLayout::Landscape);
        // Cancelling the printer choice returns without any message.
        if (!m_services.dialogs.choosePrinter(this, printer))
            return;
        // The printout opens with a header stamped with the current clock time. An empty string
        // back means the print succeeded.
        failure = printTextListing(printer, measurementDataPrintHeader(m_services.clock.now()) + *list);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty())
        m_services.messenger.showMessage("Error in print operation: " + failure);
}

void MeasDataControl::saveClicked() {
    try {
        // The default file name is built from "JitterMeasData" and the clock. Cancelling the
        // dialog does nothing.
        const auto path =
            m_services.dialogs.saveFileName(this, MakeFileName("JitterMeasData", m_services.clock));
        if (!path)
            return;
        // The old status is cleared before writing, so a failed write never leaves an earlier path
        // on show.
        m_status->clear();
        // The path is shown only when WriteResultsCSV reports success; on failure WriteResultsCSV
        // is handed the messenger.
        if (WriteResultsCSV(m_services.state.record, m_services.state.fit, *path, m_services.clock,
                            m_services.messenger))
            m_status->setText(QString::fromStdString("saved measurement data to: " + *path));
    } catch (const std::exception& e) {
        m_services.messenger.showMessage(std::string("Error in saving measurement data to file\r\n") +
                                         e.what());
    }
}
