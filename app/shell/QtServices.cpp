// SPDX-License-Identifier: MIT
// The Qt side of the injected services.
#include "QtServices.h"

#include "BertConnectionDialog.h"
#include "HelpAbout.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Two filters separated by a line break, the form QFileDialog reads a filter string in; the save
// and open dialogs both use them.
const QString kFilters = QStringLiteral("All Files (*)\nText Files (*.txt)");

} // namespace

void QtMessenger::showMessage(const std::string& text, const std::string& title) {
    // An empty title falls back to the program's name. m_parent is a QPointer, so a parent that
    // was deleted reads as null and the box then opens without one.
    QMessageBox box(QMessageBox::NoIcon,
                    title.empty() ? QStringLiteral("Quindle") : QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok, m_parent);
    box.exec();
}

std::optional<std::string> QtDialogs::saveFileName(QWidget* parent, const std::string& proposedName) {
    // The writers never replace a file and say so themselves; the dialog asks nothing about it.
    const QString path = QFileDialog::getSaveFileName(parent, QString(), QString::fromStdString(proposedName),
                                                      kFilters, nullptr, QFileDialog::DontConfirmOverwrite);
    // QFileDialog gives an empty path when the user cancels, and the caller gets no name instead
    // of an empty one.
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtDialogs::openFileName(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), kFilters);
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

bool QtDialogs::choosePrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    // The dialog writes the user's settings into `printer` itself; the result only says whether
    // they were accepted.
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::showAbout(QWidget* parent) {
    HelpAbout about(parent);
    about.exec();
}

void QtDialogs::showConnectionDialog(QWidget* parent, const InstrumentContext& context) {
    BertConnectionDialog dialog(context, parent);
    dialog.exec();
}

// The box has three outcomes. Enter takes the default, logging first. Cancel, or closing the box
// in any other way, keeps the window open.
Dialogs::CloseChoice QtDialogs::askBeforeClosing(QWidget* parent, bool runStopped) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quindle"),
                    runStopped
                        ? QStringLiteral("The run was stopped so that the window can close. Log the "
                                         "measurement to a file before closing?")
                        : QStringLiteral("The measurement has not been logged. Log it to a file before "
                                         "closing?"),
                    QMessageBox::NoButton, parent);
    QPushButton* log = box.addButton(QStringLiteral("Log To File"), QMessageBox::AcceptRole);
    QPushButton* close = box.addButton(QStringLiteral("Close Without Logging"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(log);
    box.exec();
    // The buttons are matched by pointer because exec's return value does not identify custom
    // buttons.
    if (box.clickedButton() == log)
        return CloseChoice::LogFirst;
    if (box.clickedButton() == close)
        return CloseChoice::CloseWithoutLog;
    return CloseChoice::KeepOpen;
}

void QtWaitingSleeper::sleepMs(int milliseconds) {
    using namespace std::chrono;
    // The wait is cut into slices of at most 15 ms, with Qt events handled between them, so the
    // window stays live while the bus is paced. For example, 40 ms sleeps 15, 15 and then 10 ms.
    constexpr auto kSlice = 15ms;
    // A zero or negative wait skips the loop, and only the final event pass runs.
    const auto end = steady_clock::now() + milliseconds * 1ms;
    for (auto now = steady_clock::now(); now < end; now = steady_clock::now()) {
        QCoreApplication::processEvents();
        // Each slice is clipped to the time left, so the wait does not run past `end` by up to a
        // whole slice.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(end - steady_clock::now(), kSlice));
    }
    // Handles what arrived during the last slice before the caller goes on.
    QCoreApplication::processEvents();
}

QtOneShotTimer::QtOneShotTimer() {
    m_timer.setSingleShot(true);
    // The timer is a member, so the connection ends with this object. An empty callback is passed
    // over.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_tick)
            m_tick();
    });
}

void QtOneShotTimer::start(int ms, std::function<void()> tick) {
    // The callback is replaced before the start. QTimer::start on an active timer restarts it, so
    // only the latest tick fires.
    m_tick = std::move(tick);
    m_timer.start(ms);
}

void QtOneShotTimer::stop() {
    m_timer.stop();
}
