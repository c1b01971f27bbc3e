// SPDX-License-Identifier: MIT
// The window's status area.
#include "StatusArea.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace {

// Long names keep their start and end, so that a time stamp at the end still shows.
constexpr int kLongestName = 36;

QLabel* statusLabel(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QString shownMeasurementText(bool hasPoints, const std::string& logFile, bool stored) {
    if (!logFile.empty()) {
        QString name = QFileInfo(QString::fromStdString(logFile)).fileName();
        if (name.size() > kLongestName)
            name = name.left(kLongestName / 2 - 1) + QChar(0x2026) + name.right(kLongestName / 2);
        return (stored ? QStringLiteral("Stored run: ") : QStringLiteral("File: ")) + name;
    }
    return hasPoints ? QStringLiteral("Measured run") : QStringLiteral("No measurement");
}

StatusArea::StatusArea(QWidget* parent)
    : QWidget(parent), m_shown(statusLabel("StatusShownLabel")),
      m_unlogged(statusLabel("StatusUnloggedLabel")), m_note(statusLabel("StatusNoteLabel")) {
    setObjectName(QStringLiteral("StatusArea"));
    m_unlogged->setText(QStringLiteral("not logged"));
    m_unlogged->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    m_unlogged->setVisible(false);
    m_note->setStyleSheet(QStringLiteral("color: palette(text);"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(12);
    layout->addWidget(m_note);
    layout->addWidget(m_shown);
    layout->addWidget(m_unlogged);
    showMeasurement(false, {}, false, false);
}

void StatusArea::showMeasurement(bool hasPoints, const std::string& logFile, bool stored, bool unlogged) {
    m_shown->setText(shownMeasurementText(hasPoints, logFile, stored));
    m_shown->setToolTip(QString::fromStdString(logFile));
    m_shown->setAccessibleName(m_shown->text() + (unlogged ? QStringLiteral(", not logged") : QString()));
    m_unlogged->setVisible(unlogged);
    relayout();
}

void StatusArea::confirm(const QString& time, const QString& done) {
    m_note->setText(time + QLatin1Char(' ') + done);
    m_note->setAccessibleName(m_note->text());
    relayout();
}

void StatusArea::relayout() {
    // The menu bar places its corner widget only when it resizes or the widget is shown or hidden: a new
    // text needs its width there at once.
    if (QWidget* bar = parentWidget()) {
        QResizeEvent resized(bar->size(), bar->size());
        QCoreApplication::sendEvent(bar, &resized);
    }
}
