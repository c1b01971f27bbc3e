// SPDX-License-Identifier: MIT
// The Qt side of the injected services.
#include "QtServices.h"

#include "HelpAbout.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

const QString kFilters = QStringLiteral("All Files (*)\nText Files (*.txt)");

} // namespace

void QtMessenger::showMessage(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon,
                    title.empty() ? QStringLiteral("Quindle") : QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok, m_parent);
    box.exec();
}

std::optional<std::string> QtDialogs::saveFileName(QWidget* parent, const std::string& proposedName) {
    // The writers never replace a file and say so themselves; the dialog asks nothing about it.
    const QString path = QFileDialog::getSaveFileName(parent, QString(), QString::fromStdString(proposedName),
                                                      kFilters, nullptr, QFileDialog::DontConfirmOverwrite);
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
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::showAbout(QWidget* parent) {
    HelpAbout about(parent);
    about.exec();
}

QtOneShotTimer::QtOneShotTimer() {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_tick)
            m_tick();
    });
}

void QtOneShotTimer::start(int ms, std::function<void()> tick) {
    m_tick = std::move(tick);
    m_timer.start(ms);
}

void QtOneShotTimer::stop() {
    m_timer.stop();
}
