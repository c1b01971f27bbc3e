// SPDX-License-Identifier: MIT
// The main window: the four pages under one tab strip, the menus, the measurement session they drive (on
// a thread of its own), and the routing of every event, the session's and the pages', to the operations
// of the pages.
#pragma once

#include "SessionEvents.h"
#include "SessionHost.h"
#include "SetupSource.h"
#include "ShellServices.h"
#include "StoreRecorder.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChartResultControl;
class ResultsWindow;
class QAction;
class QKeySequence;
class QMenu;
class JitterSetupControl;
class MeasDataControl;
class QTabWidget;
class StatisticalResultsControl;
class StatusArea;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kSetupTab = 0;
    static constexpr int kBathtubTab = 1;
    static constexpr int kResultsTab = 2;
    static constexpr int kDataTab = 3;

    explicit MainWindow(ShellServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens a log file as "Read From File" does, and shows the bathtub; unlogged points are asked about
    // first.
    void openLogFile(const std::string& path);
    // "Open Recent": opens `path` as openLogFile does; a file that is gone is taken off the list, saying so.
    void openRecentFile(const std::string& path);
    // "Restore Last Setup": the setup page shows the setup kept last and the connection kept last is made
    // again, unless it is the one in use; with none kept, a message says how one is kept.
    void restoreLastSetup();
    // Opens a run from the results store as its run showed it, with its own fit, which the setup page
    // then shows as chosen.
    void openStoredRun(const StoredRun& run);
    // Draws another log over the bathtub, for comparison.
    void openOverlay(const std::string& path);
    // "Results...": the window listing the results store the setup page names.
    void showResults();
    ResultsWindow* resultsWindow() const { return m_resultsWindow; }

    // Called with the name of every page operation the window calls for an event or a tab, before the
    // call ("MeasDataControl1.UpdateData").
    void setCallTrace(std::function<void(const std::string&)> trace) { m_trace = std::move(trace); }

    // The session, on its own thread: what it showed last, and where commands go.
    SessionHost& host() { return *m_host; }
    // What records the runs logged into the results store the setup page names.
    StoreRecorder& storeRecorder() { return m_recorder; }
    // Names the results store on the setup page, as the program's settings remember it.
    void setResultsStore(const std::string& store);
    QTabWidget* tabs() const { return m_tabs; }
    StatusArea* statusArea() const { return m_statusArea; }
    QMenu* recentMenu() const { return m_recentMenu; }
    JitterSetupControl* setupPage() const { return m_setup; }
    ChartResultControl* bathtubPage() const { return m_chart; }
    StatisticalResultsControl* resultsPage() const { return m_results; }
    MeasDataControl* dataPage() const { return m_data; }

signals:
    // The results store was named anew on the setup page.
    void ResultsStoreChanged(const QString& store);

protected:
    // Closing over a run stops it at once; the window closes once the run has returned, after its current
    // point. Points of a run that were not logged are offered for logging first.
    void closeEvent(QCloseEvent* event) override;

private:
    // What the session tells the window, shown on the bathtub page and routed to the other pages; and
    // the setup page's choices, as a run starts.
    class SessionFrontEnd;

    struct Call {
        const char* name;
        std::function<void()> run;
    };
    template <typename Page, typename Signal>
    void route(Page* raisedBy, Signal raised, std::vector<Call> calls);
    void routeEvents();
    void buildMenus();
    QAction* menuAction(QMenu* menu, const char* name, const QString& caption, const QKeySequence& keys,
                        std::function<void()> run);
    // Clicks a page's button, as long as it can be clicked now.
    static void clickIfEnabled(QWidget* page, const char* button);
    void tabSelected(int index);
    void showRunState();
    // Names the measurement shown in the status area, and whether it is logged.
    void showStatusArea();
    // Confirms `done` in the status area, at the time of day now.
    void confirmDone(const QString& done);
    // Lists the recent files anew in "Open Recent".
    void fillRecentMenu();
    void call(const Call& c);

    ShellServices& m_services;
    std::unique_ptr<SessionFrontEnd> m_frontEnd;
    std::unique_ptr<SessionHost> m_host;
    StoreRecorder m_recorder;
    // Null until built: the session may tell something while the pages are being built.
    QTabWidget* m_tabs = nullptr;
    JitterSetupControl* m_setup = nullptr;
    ChartResultControl* m_chart = nullptr;
    StatisticalResultsControl* m_results = nullptr;
    MeasDataControl* m_data = nullptr;
    ResultsWindow* m_resultsWindow = nullptr;
    std::function<void(const std::string&)> m_trace;
    QAction* m_logAction = nullptr;
    QAction* m_csvAction = nullptr;
    QAction* m_printAction = nullptr;
    QAction* m_stopAction = nullptr;
    QAction* m_restoreAction = nullptr;
    QMenu* m_recentMenu = nullptr;
    StatusArea* m_statusArea = nullptr;
    std::string m_storedLog; // the log of the stored run opened last
    // Whether closing may go on; asks first while the points of a run are unlogged.
    bool mayClose();
    bool m_closeAfterRun = false;      // a close came during a run, which was stopped for it
    bool m_runStoppedForClose = false; // the next question is about a run stopped for a close
};
