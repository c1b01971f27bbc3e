// SPDX-License-Identifier: MIT
// The window's status area, in the menu bar's corner: which file or stored run is shown, a marker while a
// run's points are not logged, and a line confirming the last print or stored record. The window title
// stays as it is.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

class QLabel;

// What the status area says of the measurement shown: "File: a.txt", "Stored run: a.txt", "Measured run"
// or "No measurement"; `stored` when the log is that of a run opened from the results store.
QString shownMeasurementText(bool hasPoints, const std::string& logFile, bool stored);

class StatusArea : public QWidget {
    Q_OBJECT
public:
    explicit StatusArea(QWidget* parent = nullptr);
    // Names the measurement shown (the log's whole path as its tool tip) and marks it while unlogged.
    void showMeasurement(bool hasPoints, const std::string& logFile, bool stored, bool unlogged);
    // Confirms what was just done, after the time of day it was done at ("09:05:07").
    void confirm(const QString& time, const QString& done);

private:
    void relayout();

    QLabel* m_shown;
    QLabel* m_unlogged;
    QLabel* m_note;
};
