// SPDX-License-Identifier: MIT
// The "Measurement Data" page.
#include "MeasDataControl.h"

#include "CapturePrint.h"
#include "LogFile.h"
#include "MeasurementDataText.h"
#include "PageWidgets.h"
#include "ResultsExport.h"

#include <QDropEvent>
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

// Every refused edit shows this one message, as information, through the messenger the box was
// given.
constexpr const char* kCannotEdit = "Cannot edit the measurement data";

// Keys that would change the text: typing, deleting, a new line, pasting, cutting, undoing. Moving,
// selecting, copying, function and lock keys keep their usual meaning in a read-only list.
bool editsText(QKeyEvent* event) {
    // The standard sequences are checked first, so each platform's own bindings count: Ctrl+V on
    // one platform and Cmd+V on another both match Paste.
    for (const QKeySequence::StandardKey edit :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::InsertLineSeparator,
          QKeySequence::InsertParagraphSeparator})
        if (event->matches(edit))
            return true;
    // Plain Backspace, Delete, Return and Enter are refused outright, including when held with
    // modifiers that no standard sequence covers.
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    // Any other key edits only if it types a printable character with neither Control nor Meta
    // held. For example, "a" and Shift+A are refused, while Ctrl+C (a command) and the arrow keys
    // (no text) pass on to the box.
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    return !command && !text.isEmpty() && text.at(0).isPrint();
}

// The time-stamped name with the ending of comma-separated text.
std::string csvFileName(std::string name) {
    // Only a name longer than four characters that ends in ".txt" is changed, so "a.txt" becomes
    // "a.csv", while "a.dat" and ".txt" are returned as they came.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
        name.replace(name.size() - 4, 4, ".csv");
    return name;
}

// Each "\r\n" pair becomes a single "\n", so every line end shows as one line break in the box.
QString displayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace

// The box keeps a reference to the messenger, so the messenger must outlive it.
RawDataTextBox::RawDataTextBox(Messenger& messenger, QWidget* parent)
    : QPlainTextEdit(parent), m_messenger(messenger) {
    setObjectName(QStringLiteral("RawDataTextBox"));
    setAccessibleName(QStringLiteral("Measurement Data Results"));
    setReadOnly(true);
    // The text can still be selected with the mouse and the keyboard, and so copied, although it
    // cannot be edited.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A read-only box takes no drops at all; this one takes them to say why they are refused.
    setAcceptDrops(true);
    // A scroll area's drops arrive at its viewport, so the viewport must accept them too, or
    // dropEvent would never run.
    viewport()->setAcceptDrops(true);
    // With wrapping off, each point stays on one line under the headings that are measured against
    // this font.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // If this family is missing, the monospace hint still picks a fixed-width font, which the
    // heading widths depend on.
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
}

void RawDataTextBox::refuse() {
    m_messenger.showMessage(kCannotEdit, {}, Severity::Information);
}

// Keys that do not edit go to the base class, which handles moving, selecting and copying. An edit
// is accepted, so it travels no further, and then refused with the message.
void RawDataTextBox::keyPressEvent(QKeyEvent* event) {
    if (!editsText(event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    refuse();
}

void RawDataTextBox::dragEnterEvent(QDragEnterEvent* event) {
    // Taken only to be refused when dropped, with the reason.
    event->acceptProposedAction();
}

// Each move over the box must be accepted as well, or the drop would not be offered.
void RawDataTextBox::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void RawDataTextBox::dropEvent(QDropEvent* event) {
    // The ignore action tells the source that nothing was taken, so a move drag does not delete
    // the dragged text at its source.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    refuse();
}

// The right button is refused as it goes down, before the context-menu event that would follow it.
void RawDataTextBox::mousePressEvent(QMouseEvent* event) {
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

// Input-method composition is swallowed without a message, so composed text never reaches the
// read-only box.
void RawDataTextBox::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
}

// The text box and the status label are created without a parent; the layouts built below take
// them in.
MeasDataControl::MeasDataControl(ShellServices& services, SessionHost& session, QWidget* parent)
    : QWidget(parent), m_services(services), m_session(session),
      m_text(new RawDataTextBox(services.messenger)), m_status(new QLabel) {
    setObjectName(QStringLiteral("MeasDataControl"));
    auto* title = makeTitle("MeasDataLabel", QStringLiteral("Measurement Data Results"));

    // The headings stand over the list's columns: each as wide as its column, in characters of the
    // list's fixed-width font, from the left edge of the list's text.
    auto* headings = new QHBoxLayout;
    headings->setSpacing(0);
    // The list's text begins the frame width plus the document margin in from the box's edge, so
    // the headings are indented by the same amount.
    const int margin = m_text->frameWidth() + static_cast<int>(m_text->document()->documentMargin());
    headings->setContentsMargins(margin, 0, 0, 0);
    // Widths are in characters of the list's font. The last heading, at 0, keeps its natural
    // width, and the stretch after it stops the fixed widths from growing. For example, "Point
    // Number" is as wide as 32 zeros.
    const struct {
        const char* name;
        const char* caption;
        int characters;
    } columns[] = {{"MeasLabel4", "Point Number", 32}, // the side's words start two blanks into its field
                   {"MeasLabel5", "Left / Right", 33},
                   {"MeasLabel1", "BER", 26},
                   {"MeasLabel2", "Delay in PS", 24},
                   {"MeasLabel3", "Delay in UI", 0}};
    const QFontMetrics list(m_text->font());
    for (const auto& c : columns) {
        auto* heading = new QLabel(QString::fromLatin1(c.caption));
        heading->setObjectName(QString::fromLatin1(c.name));
        if (c.characters > 0)
            heading->setFixedWidth(list.horizontalAdvance(QString(c.characters, QLatin1Char('0'))));
        headings->addWidget(heading);
    }
    headings->addStretch();
    m_status->setObjectName(QStringLiteral("MeasStatusLabel"));
    // The label is selectable, so a saved path shown here can be copied.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* print = makeButton(nullptr, "MeasPrintButton", QStringLiteral("Print Data"));
    auto* save = makeButton(nullptr, "MeasSaveToCSVFileButton", QStringLiteral("Save To CSV File"));
    auto* help = makeButton(nullptr, "MeasDataHelpButton", QStringLiteral("Meas Data Result Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(save);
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

// When measurementDataText returns nothing, the bit period is illegal: the reason is shown and the
// list keeps its earlier text. A failure while building the text is reported as a message rather
// than passed on to the caller.
void MeasDataControl::UpdateData() {
    try {
        const std::optional<std::string> text = measurementDataText(m_session.shown().state.record);
        if (!text) {
            m_services.messenger.showMessage(illegalBitPeriodMessage(m_session.shown().state.record));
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

// The listing is built before any printer is asked for, so an illegal bit period is reported
// without a dialog. Cancelling the printer choice returns with no message and no signal.
void MeasDataControl::printClicked() {
    const MeasurementRecord& record = m_session.shown().state.record;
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
        if (!m_services.dialogs.choosePrinter(this, printer))
            return;
        // printTextListing returns the reason for a failure, empty on success. A thrown error
        // fills the same string, so one message covers both cases. The header carries the clock's
        // current time.
        failure = printTextListing(printer, measurementDataPrintHeader(m_services.clock.now()) + *list);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty())
        m_services.messenger.showMessage("Error in print operation: " + failure);
    else
        emit Printed(QStringLiteral("the measurement data"));
}

// The chooser lambda runs on the front end whenever the session asks for a path. The shared
// optional carries the chosen path from that dialog to the completion below, and both lambdas hold
// it. The status is cleared only when a name is chosen, so a cancel leaves the last saved message
// in place.
void MeasDataControl::saveClicked() {
    // Both asked and shown on this thread, while the session waits.
    auto chosen = std::make_shared<std::optional<std::string>>();
    const PathChooser choose = m_session.chooserOnFrontEnd([this, chosen] {
        *chosen = m_services.dialogs.saveFileName(
            this, csvFileName(MakeFileName("JitterMeasData", m_services.clock)), Dialogs::SavedFile::Csv);
        if (*chosen)
            m_status->clear();
        return *chosen;
    });
    // The save runs on the session. Only when saveResultsCsv reports success is the status set,
    // back on the front end, to the path that was chosen.
    m_session.send([this, choose, chosen](MeasurementSession& s) {
        if (s.saveResultsCsv(choose, m_services.clock))
            m_session.askFrontEnd(
                [&] { m_status->setText(QString::fromStdString("saved measurement data to: " + **chosen)); });
    });
}
