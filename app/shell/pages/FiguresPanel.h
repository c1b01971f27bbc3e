// SPDX-License-Identifier: MIT
// The bathtub page's side panel: the headline figures with their 95 % intervals and the fit's name, the
// limit list, the warnings of a deep extrapolation, of the fit and of an overlay's data rate, the setup
// summary and the connection in use. It keeps its width, whatever its texts, and scrolls when the window is
// low.
#pragma once

#include "ProgramState.h"

#include <QScrollArea>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

class FiguresPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit FiguresPanel(QWidget* parent = nullptr);

    // "Results for BER:": the extrapolation limit the figures are for.
    QComboBox* limitList() const { return m_limitList; }

    // The figures, the fit's name, the intervals and the extrapolation warning of the state's last fit.
    void showFigures(const ProgramState& state);
    // The setup summary of the record.
    void showSetup(const MeasurementRecord& record);
    // Empties the figures, the intervals, their note, the warning and the setup summary.
    void clearFigures();
    void showConnection(const std::string& connectionType);
    void setOverlayWarning(const std::string& text);

private:
    QComboBox* m_limitList;
    QLineEdit* m_connection;
    QLabel* m_extrapolationWarning;
    QLabel* m_overlayWarning; // an overlay of another data rate says so
    QLabel* m_fitWarning;     // an edge its tail does not describe, the two fits apart beyond the interval
    QLabel* m_intervalNote;
    QLabel* m_intervalCoverage; // what the intervals cover, while there are any
};
