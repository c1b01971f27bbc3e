// SPDX-License-Identifier: MIT
// The bathtub page's status line.
#include "RunStatusLine.h"

#include "RunTimeEstimate.h"
#include "ValueLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

RunStatusLine::RunStatusLine(std::function<double()> instrumentSeconds, QWidget* parent)
    : QWidget(parent), m_instrumentSeconds(std::move(instrumentSeconds)), m_message(new QLineEdit),
      m_timeLeft(new ValueLabel(QStringLiteral("Time left"))),
      m_activity(new ValueLabel(QStringLiteral("Instrument"))), m_ticker(new QTimer(this)),
      m_progress(new QProgressBar) {
    m_message->setObjectName(QStringLiteral("MessageTextBox"));
    m_message->setReadOnly(true);
    m_message->setAccessibleName(QStringLiteral("Message"));
    // How long the run still takes, beside its status: in a label of its own, so that the status texts
    // stay as they are, and wide enough that its text does not move the bar while it counts down.
    m_timeLeft->setObjectName(QStringLiteral("RunTimeLeftLabel"));
    m_timeLeft->setMinimumWidth(m_timeLeft->fontMetrics().horizontalAdvance(
        QString::fromStdString("preparing: " + timeLeftText(35999, false))));
    // What the instrument is doing, and what a stopped run holds, under the status: also a line of its
    // own, for the same reason.
    m_activity->setObjectName(QStringLiteral("RunActivityLabel"));
    m_ticker->setObjectName(QStringLiteral("RunTimeLeftTicker"));
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, [this] { refresh(m_instrumentSeconds()); });
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);
    m_progress->setRange(1, 100);

    auto* messageLabel = new QLabel(QStringLiteral("Message"));
    messageLabel->setObjectName(QStringLiteral("Label1"));
    messageLabel->setBuddy(m_message);
    auto* progressLabel = new QLabel(QStringLiteral("Progress"));
    progressLabel->setObjectName(QStringLiteral("Label2"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(0);
    layout->addWidget(messageLabel, 0, 0);
    layout->addWidget(m_message, 0, 1);
    layout->addWidget(m_timeLeft, 0, 2);
    layout->addWidget(progressLabel, 0, 3);
    layout->addWidget(m_progress, 0, 4);
    layout->addWidget(m_activity, 1, 1, 1, 4);
    layout->setColumnStretch(1, 3);
    layout->setColumnStretch(4, 1);
}

void RunStatusLine::setStatusText(const std::string& text) {
    // The empty text between the alignment and the first edge would blank the line for a second; the
    // line under it says what the instrument does meanwhile.
    if (text.empty() && m_run.running())
        return;
    m_message->setText(QString::fromStdString(text));
    m_message->setCursorPosition(0);
}

void RunStatusLine::setProgress(int percent) {
    if (m_run.running())
        return;
    if (percent <= 0)
        m_progress->reset();
    else
        m_progress->setValue(percent);
}

void RunStatusLine::runArmed() {
    m_run = RunProgress{};
    m_activityText.clear();
    m_stoppedText.clear();
    m_stopPending = false;
    m_timeLeft->clear();
    m_activity->clear();
}

void RunStatusLine::preparing(double seconds, std::optional<double> scanSeconds) {
    const double now = m_instrumentSeconds();
    m_run.preparing(now, seconds, scanSeconds);
    if (!m_ticker->isActive())
        m_ticker->start();
    refresh(now);
}

void RunStatusLine::showTimeLeft(std::optional<double> seconds, bool /*beforeFirstPoint*/) {
    // The progress knows which estimate was the first of the scan.
    const double now = m_instrumentSeconds();
    m_run.estimated(now, seconds);
    refresh(now);
}

void RunStatusLine::showActivity(const std::string& text) {
    m_activityText = text;
    refresh(m_instrumentSeconds());
}

void RunStatusLine::stopPending() {
    m_stopPending = true;
    refresh(m_instrumentSeconds());
}

void RunStatusLine::measurementsStopped(const std::string& text) {
    m_stoppedText = text;
    refresh(m_instrumentSeconds());
}

void RunStatusLine::runEnded() {
    m_run.ended();
    m_ticker->stop();
    m_progress->setValue(100);
    m_stopPending = false;
    m_activityText.clear();
    refresh(m_instrumentSeconds());
}

void RunStatusLine::refresh(double now) {
    if (m_run.running())
        m_progress->setValue(m_run.percent(now));
    m_timeLeft->setText(QString::fromStdString(m_run.timeText(now)));
    std::string line = m_stoppedText;
    if (line.empty()) {
        line = m_activityText;
        if (m_stopPending)
            line += (line.empty() ? "" : "; ") + std::string(kStopPendingText);
    }
    m_activity->setText(QString::fromStdString(line));
}
