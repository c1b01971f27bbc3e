// SPDX-License-Identifier: MIT
// The Qt side of the injected services.
#include "QtServices.h"

#include "BertConnectionDialog.h"
#include "HelpAbout.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <algorithm>

namespace {

const QString kOpenFilters = QStringLiteral("Text Files (*.txt)\nAll Files (*)");

} // namespace

void widenToTitle(QMessageBox& box) {
    // Title bars draw in a bold face, and keep about four buttons' width for the close button and its
    // neighbours.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    // Example: a title 120 pixels wide with a 16-pixel line height asks for 120 + 4 × 16 × 2 = 248
    // pixels.
    const int wanted = metrics.horizontalAdvance(box.windowTitle()) + 4 * metrics.height() * 2;
    // A message box sizes itself from its layout: a spacer across its columns sets the least width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
}

void QtMessenger::showMessage(const std::string& text, const std::string& title, Severity severity) {
    // Any severity other than Error or Warning gets the information icon.
    const QMessageBox::Icon icon = severity == Severity::Error     ? QMessageBox::Critical
                                   : severity == Severity::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::Information;
    // A word break after each separator lets a long path wrap where a reader expects it.
    QString shown = QString::fromStdString(text);
    // The added character is a zero-width space: invisible, but a place where the line may break.
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    // An empty title falls back to the program's name.
    QMessageBox box(icon, title.empty() ? QStringLiteral("Quindle") : QString::fromStdString(title), shown,
                    QMessageBox::Ok, m_parent);
    widenToTitle(box);
    box.exec();
}

// Returns the chosen path, or nothing when the dialog is cancelled; it keeps asking until the name
// given does not exist.
std::optional<std::string> QtDialogs::saveFileName(QWidget* parent, const std::string& proposedName,
                                                   SavedFile kind) {
    const bool csv = kind == SavedFile::Csv;
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({csv ? QStringLiteral("CSV files (*.csv)") : QStringLiteral("Text files (*.txt)"),
                           QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("txt"));
    // The writers never replace a file: a name that exists is refused here, and the dialog asks again.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString::fromStdString(proposedName));
    // The loop ends with nothing when the dialog is cancelled or returns no file.
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().first();
        // QFileInfo::exists follows links, so a dangling symbolic link reads as missing; it is
        // checked separately and refused as well.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path.toStdString();
        // The warning sits over the dialog, which the next pass of the loop reopens with the same
        // settings.
        QMessageBox::warning(
            &dialog, QStringLiteral("Quindle"),
            QStringLiteral("%1 exists already, and Quindle never replaces a file. Choose another "
                           "name.")
                .arg(QDir::toNativeSeparators(path)));
    }
    return std::nullopt;
}

std::optional<std::string> QtDialogs::openFileName(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), kOpenFilters);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtDialogs::storeFileName(QWidget* parent) {
    // A store is opened, or created when missing, never replaced: no question about an existing file.
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Results Store"), QStringLiteral("quindle.db"),
        QStringLiteral("Results stores (*.db);;All files (*)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtDialogs::modelFileName(QWidget* parent) {
    // The dialog starts in the user's models folder.
    const QString path = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Model File"), QString::fromStdString(userModelsFolder().string()),
        QStringLiteral("Model descriptions (*.toml);;All files (*)"));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

bool QtDialogs::choosePrinter(QWidget* parent, QPrinter& printer) {
    // After a print to a file, the dialog proposes that file's folder rather than the home folder.
    if (!m_lastPrintFile.isEmpty())
        printer.setOutputFileName(m_lastPrintFile);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Read back after every accepted dialog, so it follows the last destination chosen.
    m_lastPrintFile = printer.outputFileName();
    return true;
}

void QtDialogs::showAbout(QWidget* parent) {
    HelpAbout about(parent);
    about.exec();
}

void QtDialogs::showConnectionDialog(QWidget* parent, SessionHost& session) {
    // The dialog gets two callbacks: one discovering instruments on the local network, and one
    // asking for a model file over the widget it is given.
    BertConnectionDialog dialog(
        session, m_messenger, parent, [] { return discoverLanInstruments(3000); },
        [this](QWidget* over) { return modelFileName(over); });
    dialog.exec();
}

Dialogs::ReplaceChoice QtDialogs::askBeforeReplacing(QWidget* parent, Replacing what) {
    // A lambda called at once picks the question; the empty string after the switch covers a value
    // outside the enumeration.
    const auto question = [what] {
        switch (what) {
        case Replacing::ClosingStoppedRun:
            return QStringLiteral("The run was stopped so that the window can close. Log the measurement to "
                                  "a file before closing?");
        case Replacing::Closing:
            return QStringLiteral("The measurement has not been logged. Log it to a file before closing?");
        case Replacing::Running:
            return QStringLiteral("The measurement has not been logged, and a new run replaces it. Log it to "
                                  "a file first?");
        case Replacing::ReadingAFile:
            return QStringLiteral("The measurement has not been logged, and the file read replaces it. Log "
                                  "it to a file first?");
        case Replacing::OpeningAStoredRun:
            return QStringLiteral("The measurement has not been logged, and the stored run replaces it. Log "
                                  "it to a file first?");
        }
        return QString();
    }();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quindle"), question, QMessageBox::NoButton,
                    parent);
    QPushButton* log = box.addButton(QStringLiteral("Log To File"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Log To File is the default, so Enter keeps the measurement.
    box.setDefaultButton(log);
    box.exec();
    if (box.clickedButton() == log)
        return ReplaceChoice::LogFirst;
    if (box.clickedButton() == discard)
        return ReplaceChoice::Discard;
    // Any other outcome, Cancel included, cancels.
    return ReplaceChoice::Cancel;
}

bool QtDialogs::confirm(QWidget* parent, const std::string& action, const std::string& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quindle"), QString::fromStdString(question),
                    QMessageBox::NoButton, parent);
    // The action's own words label the confirming button, and Cancel is the default, so only a
    // click on the action confirms.
    QPushButton* yes = box.addButton(QString::fromStdString(action), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == yes;
}

std::string QtShellSettings::value(const std::string& key) const {
    // A missing key gives an empty string; each call builds a default QSettings, which uses the
    // application object's organisation and name.
    return QSettings().value(QString::fromStdString(key)).toString().toStdString();
}

void QtShellSettings::setValue(const std::string& key, const std::string& value) {
    QSettings().setValue(QString::fromStdString(key), QString::fromStdString(value));
}

QtOneShotTimer::QtOneShotTimer() {
    m_timer.setSingleShot(true);
    // The timeout calls whatever m_tick holds at that moment; an empty function is skipped.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_tick)
            m_tick();
    });
}

void QtOneShotTimer::start(int ms, std::function<void()> tick) {
    // start replaces the tick before restarting, so a restart before the timeout runs only the
    // newest tick.
    m_tick = std::move(tick);
    m_timer.start(ms);
}

void QtOneShotTimer::stop() {
    m_timer.stop();
}
