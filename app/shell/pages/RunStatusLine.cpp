// SPDX-License-Identifier: MIT
// The bathtub page's status line.
#include "RunStatusLine.h"

#include "RunTimeEstimate.h"
#include "ValueLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

RunStatusLine::RunStatusLine(std::function<double()> instrumentSeconds, QWidget* parent)
    : QWidget(parent), m_instrumentSeconds(std::move(instrumentSeconds)), m_message(new QLineEdit),
      m_timeLeft(new ValueLabel(QStringLiteral("Time left"))), m_ticker(new QTimer(this)),
      m_progress(new QProgressBar) {
    m_message->setObjectName(QStringLiteral("MessageTextBox"));
    m_message->setReadOnly(true);
    m_message->setAccessibleName(QStringLiteral("Message"));
    // How long the run still takes, beside its status: in a label of its own, so that the status texts
    // stay as they are, and wide enough that its text does not move the bar while it counts down.
    m_timeLeft->setObjectName(QStringLiteral("RunTimeLeftLabel"));
    m_timeLeft->setMinimumWidth(
        m_timeLeft->fontMetrics().horizontalAdvance(QString::fromStdString(timeLeftText(35999, true))));
    m_ticker->setObjectName(QStringLiteral("RunTimeLeftTicker"));
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &RunStatusLine::countDown);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);
    m_progress->setRange(1, 100);

    auto* messageLabel = new QLabel(QStringLiteral("Message"));
    messageLabel->setObjectName(QStringLiteral("Label1"));
    messageLabel->setBuddy(m_message);
    auto* progressLabel = new QLabel(QStringLiteral("Progress"));
    progressLabel->setObjectName(QStringLiteral("Label2"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(messageLabel);
    layout->addWidget(m_message, 3);
    layout->addWidget(m_timeLeft);
    layout->addWidget(progressLabel);
    layout->addWidget(m_progress, 1);
}

void RunStatusLine::setStatusText(const std::string& text) {
    m_message->setText(QString::fromStdString(text));
    m_message->setCursorPosition(0);
}

void RunStatusLine::setProgress(int percent) {
    if (percent <= 0)
        m_progress->reset();
    else
        m_progress->setValue(percent);
}

void RunStatusLine::showTimeLeft(std::optional<double> seconds, bool beforeFirstPoint) {
    if (!seconds) {
        m_ticker->stop();
        m_timeLeft->clear();
        return;
    }
    m_timeLeftSec = *seconds;
    m_timeLeftSince = m_instrumentSeconds();
    m_timeLeft->setText(QString::fromStdString(timeLeftText(*seconds, beforeFirstPoint)));
    if (!m_ticker->isActive())
        m_ticker->start();
}

void RunStatusLine::countDown() {
    // Between points, in the run's own time.
    const double left = countedDownTimeLeft(m_timeLeftSec, m_timeLeftSince, m_instrumentSeconds());
    m_timeLeft->setText(QString::fromStdString(timeLeftText(left, false)));
}
