// SPDX-License-Identifier: MIT
// The bathtub page's status line: the run's status text, the time it has left and its progress, both
// moving on between its points in instrument time; under them a line of what the instrument is doing,
// and once a run was stopped, what it holds.
#pragma once

#include "RunProgress.h"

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

    // The status as the session says it; while a run goes, its empty text leaves the last one standing.
    void setStatusText(const std::string& text);
    // Percent; 0 empties the bar. While a run goes, the run's own progress is shown instead.
    void setProgress(int percent);
    // A run was armed: the lines of the run before it go.
    void runArmed();
    // The instrument is being prepared, for about `seconds`, with the scan's time where it is known.
    void preparing(double seconds, std::optional<double> scanSeconds);
    // The seconds the scan has left by its estimate, counted down from now; none once it has ended.
    void showTimeLeft(std::optional<double> seconds, bool beforeFirstPoint);
    // What the instrument is doing now.
    void showActivity(const std::string& text);
    // A Stop was clicked: the run ends after its point.
    void stopPending();
    // The scan was stopped: what it holds, in place of what it was doing.
    void measurementsStopped(const std::string& text);
    // The run ended: the bar is full and the time left goes.
    void runEnded();

private:
    // Shows the run's progress and lines as they stand at `now`, the instrument time, s.
    void refresh(double now);

    std::function<double()> m_instrumentSeconds;
    QLineEdit* m_message;
    QLabel* m_timeLeft;
    QLabel* m_activity;
    QTimer* m_ticker;
    QProgressBar* m_progress;
    RunProgress m_run;
    std::string m_activityText;
    std::string m_stoppedText;
    bool m_stopPending = false;
};
