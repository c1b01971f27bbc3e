// SPDX-License-Identifier: MIT
// The "Bathtub Curve" page: the chart with its figures panel and status line, and the buttons: Run and
// Stop, Log and Read, printing the window and the report, zoom, cursor tracking, the overlay and the
// extrapolation-limit list. Each button is one operation of the measurement session; what the session
// then tells the window, the window shows here.
#pragma once

#include "OverlayMeasurement.h"
#include "SessionHost.h"
#include "ShellServices.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class BathtubChart;
class FiguresPanel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RunStatusLine;

class ChartResultControl : public QWidget {
    Q_OBJECT
public:
    ChartResultControl(ShellServices& services, SessionHost& session, QWidget* parent = nullptr);
    ~ChartResultControl() override;

    // Empties the figures and the setup summary shown, and shows the limit list at the record's entry.
    void showInitialValues();
    // Shows the setup summary, selects the limit list's entry, and shows the connection.
    void UpdateSetup();
    // Shows the figures of the last fit.
    void UpdateMeasurementValues();
    // A file's measurement replaced the one shown: its figures go.
    void figuresReset();
    // Shows the connection type, and the connection in words beside it.
    void showBertConnection();
    // Brings the limit list to entry `index`; a changed position counts as a pick.
    void updateExtrapolationLimit(int index);
    // Shows what the run's controls show now.
    void runStateChanged();

    // Fits the record again with `method`, when there are enough points and no run, and the overlay.
    void refitFigures(const FitMethod& method);
    // Fits the overlay again by the session's fit, after something other than the user chose that fit.
    void refitOverlay();
    // Says beside the status why a run's points are too few for the fit.
    void showPointsShortfall(const std::string& text);
    // "Read From File" with a path already chosen, as when the program is started with a log file.
    void readLogFile(const std::string& path);
    // "Overlay File...": reads `path` and draws it over the current measurement; a file that cannot be read
    // shows the read's message and leaves the chart as it was.
    void overlayFile(const std::string& path);
    // Whether an overlay is drawn.
    bool hasOverlay() const { return m_overlay.has_value(); }
    // "Clear Overlay".
    void clearOverlay();
    // "Log To File": the save dialog, then the log; with no points, a message and nothing written. `then`
    // is told whether a log was written.
    void logToFile(std::function<void(bool logged)> then = {});
    // Whether an action that replaces the measurement may go on: at once when nothing unlogged is shown;
    // otherwise the question about `what` is asked, and "Log To File" logs first (a log cancelled or failed
    // goes no further), "Discard" goes on and "Cancel" does not.
    bool mayReplaceUnlogged(Dialogs::Replacing what);
    // Stops the run at its next point, saying so at once.
    void stopRun();
    // Gives the run up at once, at its next instrument wait, as abandoned for `reason`.
    void abandonRun(const std::string& reason);
    // Called after each log this page writes, as a measurement logged may go on to a results store; with
    // the session, which waits meanwhile.
    void setAfterLog(std::function<void(const MeasurementSession&)> afterLog) {
        m_afterLog = std::move(afterLog);
    }
    // Called with the path of each log this page reads or writes whole, as a file for Open Recent.
    void setAfterFile(std::function<void(const std::string& path)> afterFile) {
        m_afterFile = std::move(afterFile);
    }
    // "Print Report": the printer dialog, then the report of the measurement with this page's chart. A
    // cancelled dialog prints nothing and says nothing. Returns true when the report was printed.
    bool printReport();

    void setBusy(bool busy);
    // Announces the measurement events, for the window to route to the other pages.
    void measStarting() { emit MeasStarting(); }
    void dataReady() { emit DataReady(); }
    void calculationsDone() { emit CalculationsDone(); }

    BathtubChart* chart() const { return m_chart; }
    FiguresPanel* figuresPanel() const { return m_panel; }
    RunStatusLine* statusLine() const { return m_status; }

signals:
    void MeasStarting();
    void DataReady();
    void CalculationsDone();
    void CRChangeExtrapolationLimit();
    // The run was armed, started running or returned to idle.
    void RunStateChanged();
    // `what` was printed ("the report").
    void Printed(const QString& what);

private:
    void buildControls();
    void runButtonClicked();
    void logButtonClicked();
    void readFileButtonClicked();
    void printButtonClicked();
    void limitPicked(int index);
    void zoomBoxClicked();
    // Draws `overlay` in place of the one drawn.
    void showOverlay(OverlayMeasurement overlay);

    ShellServices& m_services;
    SessionHost& m_session;
    bool m_busy = false;
    bool m_runActive = false; // as the run's controls last showed it
    std::optional<OverlayMeasurement> m_overlay;
    std::function<void(const MeasurementSession&)> m_afterLog;
    std::function<void(const std::string&)> m_afterFile;

    BathtubChart* m_chart = nullptr;
    FiguresPanel* m_panel = nullptr;
    RunStatusLine* m_status = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_logButton = nullptr;
    QPushButton* m_readButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QPushButton* m_cursorButton = nullptr;
    QPushButton* m_overlayButton = nullptr;
    QPushButton* m_clearOverlayButton = nullptr;
    QCheckBox* m_horizZoom = nullptr;
    QCheckBox* m_vertZoom = nullptr;
    QLineEdit* m_connection = nullptr;    // the connection type, as the key names it
    QLabel* m_connectionDetail = nullptr; // the connection in words beside it
};
