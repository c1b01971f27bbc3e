// SPDX-License-Identifier: MIT
// The bathtub page's side panel: the headline figures with their 95 % intervals and the fit's name, the
// limit list, the best estimate's figures, the warnings of a deep extrapolation, of the fit, of too few
// points and of an overlay's data rate, what the figures mean and the setup summary. The best estimate and
// the setup summary share a tabbed box. It keeps its width, whatever its texts, and scrolls only when the
// window is lower than the window's least height.
#pragma once

#include "ProgramState.h"

#include <QScrollArea>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;

class FiguresPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit FiguresPanel(QWidget* parent = nullptr);

    // "Results for BER:": the extrapolation limit the figures are for.
    QComboBox* limitList() const { return m_limitList; }

    // "Draw Its Curves": the best estimate's fitted curves on the chart beside the chosen fit's.
    QCheckBox* bestCurvesBox() const { return m_bestCurves; }

    // The figures, the fit's name, the intervals and the extrapolation warning of the state's last fit,
    // and the best estimate's fit and figures with what they mean.
    void showFigures(const ProgramState& state);
    // Why a run's points are too few for the fit, on a line of its own beside the status.
    void showPointsShortfall(const std::string& text);
    // The setup summary of the record.
    void showSetup(const MeasurementRecord& record);
    // Empties the figures, the intervals, their note, the warning and the setup summary.
    void clearFigures();
    void setOverlayWarning(const std::string& text);

private:
    QComboBox* m_limitList;
    QLabel* m_extrapolationWarning;
    QLabel* m_overlayWarning; // an overlay of another data rate says so
    QLabel* m_fitWarning;     // what may be wrong with the figures, and a run's too few points
    QLabel* m_fitNotes;       // what the figures mean: the chosen fit's distance from the best estimate
    QCheckBox* m_bestCurves;
    QLabel* m_intervalNote;
    QLabel* m_intervalCoverage; // what the intervals cover, while there are any
};
