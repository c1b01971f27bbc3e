// SPDX-License-Identifier: MIT
// The bathtub page's status line: the run's status text, the time it has left, counted down between its
// points in instrument time, and its progress.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;

class RunStatusLine : public QWidget {
    Q_OBJECT
public:
    // `instrumentSeconds` gives the instrument time the countdown follows, s; read on this thread.
    explicit RunStatusLine(std::function<double()> instrumentSeconds, QWidget* parent = nullptr);

    void setStatusText(const std::string& text);
    // Percent; 0 empties the bar.
    void setProgress(int percent);
    // The seconds the run has left by its estimate, counted down from now; none clears it.
    void showTimeLeft(std::optional<double> seconds, bool beforeFirstPoint);

private:
    void countDown();

    std::function<double()> m_instrumentSeconds;
    QLineEdit* m_message;
    QLabel* m_timeLeft;
    QTimer* m_ticker;
    QProgressBar* m_progress;
    double m_timeLeftSec = 0;   // the run's last estimate of the time it has left
    double m_timeLeftSince = 0; // the instrument time it was made at
};
