// SPDX-License-Identifier: MIT
// The "Bathtub Curve" page: the chart, the headline figures and the setup summary, run control, Log and
// Read, printing the window and the report, zoom, cursor tracking and the extrapolation-limit list.
#pragma once

#include "BathtubActions.h"
#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "BathtubScan.h"
#include "OverlayMeasurement.h"
#include "QtServices.h"
#include "RunControl.h"
#include "RunPage.h"
#include "ShellServices.h"

#include <QWidget>
#include <memory>
#include <optional>

class BathtubChart;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class ChartResultControl : public QWidget, public RunPage {
    Q_OBJECT
public:
    ChartResultControl(ShellServices& services, QWidget* parent = nullptr);
    ~ChartResultControl() override;

    // Resets the record's setup, frequency and figures and empties what the page shows of them.
    void InitializeValues();
    // Shows the setup summary, selects the limit list's entry, and sets the reference line and axis floor.
    void UpdateSetup();
    // Shows the figures of the last fit.
    void UpdateMeasurementValues();
    // Shows the connection type.
    void showBertConnection();
    // Brings the limit list to the record's entry; a changed position counts as a pick.
    void updateExtrapolationLimit();

    // Fits the record again with the fit method now chosen, when there are enough points and no run.
    void refitFigures();

    // "Read From File" with a path already chosen, as when the program is started with a log file.
    void readLogFile(const std::string& path);
    // "Overlay File...": reads `path` and draws it over the current measurement; a file that cannot be read
    // shows the read's message and leaves the chart as it was. Returns true when it is drawn.
    bool overlayFile(const std::string& path);
    // "Clear Overlay".
    void clearOverlay();

    // "Log To File": the save dialog, then the log; with no points, a message and nothing written. Returns
    // true when a log was written.
    bool logToFile();
    // Whether the points on screen came from a run and were not logged since: a successful log or a read
    // file makes them logged.
    bool hasUnloggedPoints() const { return m_unlogged; }

    // "Print Report": the printer dialog, then the report of the measurement with this page's chart. A
    // cancelled dialog prints nothing and says nothing. Returns true when the report was printed.
    bool printReport();
    // The log the measurement was read from or last written to; empty when it was never logged.
    const std::string& logFile() const { return m_logFile; }

    BathtubChart* chart() const { return m_chart; }
    BathtubChartModel& chartModel() { return m_model; }
    RunControl& runControl() { return *m_run; }

    // RunPage: what the run shows and raises through the page.
    void setBusy(bool busy) override;
    void setProgress(int percent) override;
    void setStatusText(const std::string& text) override;
    void timeLeftEstimated(std::optional<double> seconds, bool beforeFirstPoint) override;
    void repaint() override;
    void processPendingEvents() override;
    void showInitialValues() override;
    void updateMeasurementValues() override { UpdateMeasurementValues(); }
    void measStarting() override;
    void dataReady() override { emit DataReady(); }
    void calculationsDone() override { emit CalculationsDone(); }
    void runStateChanged() override;
    void runStarting() override;
    void runNeverStarted() override;

signals:
    void MeasStarting();
    void DataReady();
    void CalculationsDone();
    void CRChangeExtrapolationLimit();
    // The run was armed, started running or returned to idle.
    void RunStateChanged();

private:
    void buildControls();
    void logButtonClicked();
    void readFileButtonClicked();
    void printButtonClicked();
    void limitPicked(int index);
    void clearFigures();
    void countDownTimeLeft();
    // Bootstraps the intervals of the fit just made and shows them.
    void showIntervals();
    void zoomBoxClicked();

    ShellServices& m_services;
    BathtubChartModel m_model;
    BathtubFit m_fit;
    BathtubActions m_actions;
    BathtubScan m_scan;
    std::unique_ptr<RunControl> m_run;
    bool m_busy = false;
    bool m_unlogged = false;
    std::optional<OverlayMeasurement> m_overlay;
    std::string m_logFile; // see logFile()
    // The measurement on screen when a run started: it comes back should the run never start.
    struct Shown {
        MeasurementRecord record;
        FitResults fit;
        FitIntervals intervals;
        ErrorCounts errorCounts;
        BathtubChartModel chart;
        std::string logFile;
    };
    std::unique_ptr<Shown> m_beforeRun;

    BathtubChart* m_chart = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_logButton = nullptr;
    QPushButton* m_readButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QPushButton* m_cursorButton = nullptr;
    QPushButton* m_clearOverlayButton = nullptr;
    QCheckBox* m_horizZoom = nullptr;
    QCheckBox* m_vertZoom = nullptr;
    QComboBox* m_limitList = nullptr;
    QLineEdit* m_connection = nullptr;
    QLineEdit* m_message = nullptr;
    QLabel* m_timeLeft = nullptr;
    QTimer* m_timeLeftTicker = nullptr;
    double m_timeLeftSec = 0;   // the run's last estimate of the time it has left
    double m_timeLeftSince = 0; // the instrument time it was made at
    QProgressBar* m_progress = nullptr;
    QLabel* m_extrapolationWarning = nullptr;
    QLabel* m_overlayWarning = nullptr; // an overlay of another data rate says so
    QLabel* m_intervalNote = nullptr;
};
