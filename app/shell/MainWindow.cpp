// SPDX-License-Identifier: MIT
// The main window and its event routing.
#include "MainWindow.h"

#include "BathtubChart.h"
#include "ChartResultControl.h"
#include "InstrumentModels.h"
#include "JitterSetupControl.h"
#include "MeasDataControl.h"
#include "ResultsWindow.h"
#include "RunStatusLine.h"
#include "StatisticalResultsControl.h"
#include "StatusArea.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <utility>

// What the session tells the window: the bathtub page shows it, and the events are routed from there.
// Nothing is shown while the pages are being built.
class MainWindow::SessionFrontEnd : public SessionEvents, public SetupSource {
public:
    explicit SessionFrontEnd(MainWindow& window) : m_window(window) {}

    void setBusy(bool busy) override {
        onPage([&](ChartResultControl& page) { page.setBusy(busy); });
    }
    void setProgress(int percent) override {
        onPage([&](ChartResultControl& page) { page.statusLine()->setProgress(percent); });
    }
    void setStatusText(const std::string& text) override {
        onPage([&](ChartResultControl& page) { page.statusLine()->setStatusText(text); });
    }
    void repaint() override {
        onPage([](ChartResultControl& page) { page.repaint(); });
    }
    void showInitialValues() override {
        onPage([](ChartResultControl& page) { page.showInitialValues(); });
    }
    void figuresReset() override {
        onPage([](ChartResultControl& page) { page.figuresReset(); });
    }
    void updateSetup() override {
        onPage([](ChartResultControl& page) { page.UpdateSetup(); });
    }
    void updateMeasurementValues() override {
        onPage([](ChartResultControl& page) { page.UpdateMeasurementValues(); });
    }
    void extrapolationLimitChanged() override {
        onPage([](ChartResultControl& page) { emit page.CRChangeExtrapolationLimit(); });
    }
    void measStarting() override {
        m_window.m_recorder.runStarting();
        onPage([](ChartResultControl& page) { page.measStarting(); });
    }
    void dataReady() override {
        onPage([](ChartResultControl& page) { page.dataReady(); });
    }
    void calculationsDone() override {
        onPage([](ChartResultControl& page) { page.calculationsDone(); });
    }
    void timeLeftEstimated(std::optional<double> seconds, bool beforeFirstPoint) override {
        onPage([&](ChartResultControl& page) { page.statusLine()->showTimeLeft(seconds, beforeFirstPoint); });
    }
    void preparing(double seconds, std::optional<double> scanSeconds) override {
        onPage([&](ChartResultControl& page) { page.statusLine()->preparing(seconds, scanSeconds); });
    }
    void runActivity(const std::string& text) override {
        onPage([&](ChartResultControl& page) { page.statusLine()->showActivity(text); });
    }
    void measurementsStopped(const std::string& text) override {
        onPage([&](ChartResultControl& page) { page.statusLine()->measurementsStopped(text); });
    }
    void pointsShortOfFit(const std::string& why) override {
        onPage([&](ChartResultControl& page) { page.showPointsShortfall(why); });
    }
    void readingTaken(const ScanReading& reading) override { m_window.m_recorder.readingTaken(reading); }
    void runNote(const std::string& text) override { m_window.m_recorder.noteTaken(text); }
    void connectionChanged() override {
        // A connection made is kept for "Restore Last Setup".
        if (const ConnectionState& c = m_window.m_host->shown().state.connection;
            c.bertConnectionType != kConnectionNone)
            saveConnection(m_window.m_services.settings, c.bertConnectionType, c.gpibAddress, c.resource,
                           describedModelFile(c.bertConnectionType));
        onPage([](ChartResultControl& page) { page.showBertConnection(); });
        if (m_window.m_setup != nullptr)
            m_window.m_setup->setConnectionChangeAllowed(!m_window.m_host->shown().runActive());
    }
    void runStateChanged() override {
        if (m_window.m_host != nullptr && !m_window.m_host->shown().runActive())
            m_window.m_recorder.runEnded();
        onPage([](ChartResultControl& page) { page.runStateChanged(); });
    }
    void chartRedrawn() override {
        onPage([](ChartResultControl& page) { page.chart()->refresh(); });
    }
    void chartZoomReset() override {
        onPage([](ChartResultControl& page) { page.chart()->resetView(); });
    }

    RunSetup runSetup() override {
        RunSetup setup;
        m_window.call({"JitterSetupControl1.ReadSetup", [&] { setup = m_window.m_setup->ReadSetup(); }});
        // The setup a run starts with is kept for "Restore Last Setup".
        saveSetupChoices(m_window.m_services.settings, m_window.m_setup->setupChoices());
        return setup;
    }

private:
    template <typename Show> void onPage(Show show) {
        if (m_window.m_chart == nullptr)
            return;
        show(*m_window.m_chart);
        m_window.showStatusArea();
    }

    MainWindow& m_window;
};

MainWindow::MainWindow(ShellServices& services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_frontEnd(std::make_unique<SessionFrontEnd>(*this)),
      m_host(std::make_unique<SessionHost>(services.session, *m_frontEnd, *m_frontEnd, SessionOptions{},
                                           [this] {
                                               // From the session's thread: delivered on this one.
                                               QMetaObject::invokeMethod(
                                                   this,
                                                   [this] {
                                                       if (m_host != nullptr)
                                                           m_host->deliver();
                                                   },
                                                   Qt::QueuedConnection);
                                           })),
      m_recorder(services.messenger) {
    // Built in the body, so that what the session shows while a page is built finds it or nothing.
    m_tabs = new QTabWidget;
    m_setup = new JitterSetupControl(services, *m_host);
    m_chart = new ChartResultControl(services, *m_host);
    m_results = new StatisticalResultsControl(services, *m_host);
    m_data = new MeasDataControl(services, *m_host);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Corvane Technologies BER Quindle"));
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_setup->setObjectName(QStringLiteral("JitterSetupControl1"));
    m_chart->setObjectName(QStringLiteral("ChartResultControl1"));
    m_results->setObjectName(QStringLiteral("StatisticalResultsControl1"));
    m_data->setObjectName(QStringLiteral("MeasDataControl1"));
    m_tabs->addTab(m_setup, QStringLiteral("Jitter Setup"));
    m_tabs->addTab(m_chart, QStringLiteral("Bathtub Curve"));
    m_tabs->addTab(m_results, QStringLiteral("Jitter Results"));
    m_tabs->addTab(m_data, QStringLiteral("Measurement Data"));
    m_tabs->setCurrentIndex(kSetupTab);
    setCentralWidget(m_tabs);

    connect(m_setup, &JitterSetupControl::ResultsStoreChanged, this, [this] {
        m_recorder.setStore(m_setup->resultsStore());
        emit ResultsStoreChanged(QString::fromStdString(m_setup->resultsStore()));
    });
    m_chart->setAfterLog([this](const MeasurementSession& session) {
        if (const int64_t id = m_recorder.logged(session); id > 0)
            confirmDone(QStringLiteral("recorded as measurement %1 in the results store").arg(id));
    });
    m_chart->setAfterFile([this](const std::string& path) {
        m_storedLog.clear(); // what is shown now is the file, even where a stored run had the same log
        showStatusArea();
        addRecentFile(m_services.settings, path);
        fillRecentMenu();
    });
    const auto confirmPrint = [this](const QString& what) { confirmDone("printed " + what); };
    connect(m_chart, &ChartResultControl::Printed, this, confirmPrint);
    connect(m_results, &StatisticalResultsControl::Printed, this, confirmPrint);
    connect(m_data, &MeasDataControl::Printed, this, confirmPrint);
    connect(m_setup, &JitterSetupControl::JSRestoreLastSetup, this, &MainWindow::restoreLastSetup);

    // The status area sits in the menu bar's corner: a status bar would take a line from the pages.
    m_statusArea = new StatusArea;
    buildMenus();
    menuBar()->setCornerWidget(m_statusArea, Qt::TopRightCorner);
    showStatusArea();
    routeEvents();
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::tabSelected);
    resize(1180, 800);
    // What the pages sent as they were built (the limit list's first pick) is done and shown before the
    // window is: the session is idle, so this returns at once.
    m_host->settle();
}

void MainWindow::setResultsStore(const std::string& store) {
    m_setup->setResultsStore(store);
    m_recorder.setStore(m_setup->resultsStore());
}

// The session goes first, ending its run and closing its drivers; the pages it told go after it.
MainWindow::~MainWindow() {
    m_host.reset();
    delete m_tabs;
}

QAction* MainWindow::menuAction(QMenu* menu, const char* name, const QString& caption,
                                const QKeySequence& keys, std::function<void()> run) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, std::move(run));
    return action;
}

void MainWindow::clickIfEnabled(QWidget* page, const char* button) {
    if (auto* b = page->findChild<QPushButton*>(QString::fromLatin1(button)); b != nullptr && b->isEnabled())
        b->click();
}

// The buttons' actions from the keyboard, and the help of the page in view.
void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    menuAction(file, "ReadFromFileAction", QStringLiteral("&Read From File..."), QKeySequence::Open, [this] {
        m_tabs->setCurrentIndex(kBathtubTab);
        clickIfEnabled(m_chart, "ReadFileButton");
    });
    m_recentMenu = file->addMenu(QStringLiteral("Open Rece&nt"));
    m_recentMenu->setObjectName(QStringLiteral("OpenRecentMenu"));
    m_recentMenu->setToolTipsVisible(true); // the whole path, where two logs share a name
    fillRecentMenu();
    m_logAction = menuAction(file, "LogToFileAction", QStringLiteral("&Log To File..."), QKeySequence::Save,
                             [this] { m_chart->logToFile(); });
    m_csvAction = menuAction(file, "SaveToCsvAction", QStringLiteral("Save To &CSV File..."), {},
                             [this] { clickIfEnabled(m_data, "MeasSaveToCSVFileButton"); });
    // The data page prints its listing; every other page the report.
    m_printAction = menuAction(file, "PrintAction", QStringLiteral("&Print..."), QKeySequence::Print, [this] {
        if (m_tabs->currentIndex() == kDataTab)
            clickIfEnabled(m_data, "MeasPrintButton");
        else
            m_chart->printReport();
    });
    menuAction(file, "ResultsAction", QStringLiteral("R&esults..."), {}, [this] { showResults(); });
    file->addSeparator();
    m_restoreAction = menuAction(file, "RestoreLastSetupAction", QStringLiteral("Restore Last &Setup"), {},
                                 [this] { restoreLastSetup(); });
    file->addSeparator();
    menuAction(file, "QuitAction", QStringLiteral("&Quit"), QKeySequence::Quit, [this] { close(); });

    // Keys that a stray press cannot mistake: F5 to run, Esc to stop a run.
    QMenu* measurement = menuBar()->addMenu(QStringLiteral("&Measurement"));
    measurement->setObjectName(QStringLiteral("MeasurementMenu"));
    menuAction(measurement, "RunAction", QStringLiteral("&Run"), Qt::Key_F5, [this] {
        m_tabs->setCurrentIndex(kBathtubTab);
        clickIfEnabled(m_chart, "Run1");
    });
    m_stopAction = menuAction(measurement, "StopAction", QStringLiteral("&Stop"), Qt::Key_Escape, [this] {
        if (m_host->shown().runView.logCaption == "Stop")
            m_chart->stopRun();
    });
    m_stopAction->setEnabled(false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    menuAction(help, "PageHelp", QStringLiteral("Help for This &Page"), QKeySequence::HelpContents, [this] {
        static constexpr int kContexts[] = {HelpViewer::kSetupPage, HelpViewer::kBathtubPage,
                                            HelpViewer::kResultsPage, HelpViewer::kDataPage};
        m_services.help.showHelp(kContexts[m_tabs->currentIndex()]);
    });
    menuAction(help, "QuindleHelp", QStringLiteral("&Quindle Help"), {},
               [this] { m_services.help.showHelp(HelpViewer::kContents); });
    menuAction(help, "AboutQuindle", QStringLiteral("&About Quindle"), {},
               [this] { m_services.dialogs.showAbout(this); });
}

void MainWindow::call(const Call& c) {
    if (m_trace)
        m_trace(c.name);
    c.run();
}

template <typename Page, typename Signal>
void MainWindow::route(Page* raisedBy, Signal raised, std::vector<Call> calls) {
    // A direct connection: every call is complete before the raising page goes on.
    connect(
        raisedBy, raised, this,
        [this, calls = std::move(calls)] {
            for (const Call& c : calls)
                call(c);
        },
        Qt::DirectConnection);
}

// The pages never call one another: each event a page raises becomes these calls, in this order.
void MainWindow::routeEvents() {
    // The setup page's part in a run's start is the run's setup, which the session asks for (runSetup).
    route(m_chart, &ChartResultControl::MeasStarting,
          {{"ChartResultControl1.UpdateSetup", [this] { m_chart->UpdateSetup(); }},
           {"StatisticalResultsControl1.InitializeValues", [this] { m_results->InitializeValues(); }},
           {"MeasDataControl1.Initialize", [this] { m_data->Initialize(); }}});
    route(m_chart, &ChartResultControl::DataReady,
          {{"MeasDataControl1.UpdateData", [this] { m_data->UpdateData(); }}});
    route(m_chart, &ChartResultControl::CalculationsDone,
          {{"StatisticalResultsControl1.UpdateResults", [this] { m_results->UpdateResults(); }}});
    route(
        m_chart, &ChartResultControl::CRChangeExtrapolationLimit,
        {{"JitterSetupControl1.updateExtrapolationLimit", [this] { m_setup->updateExtrapolationLimit(); }}});
    route(m_setup, &JitterSetupControl::JSChangeExtrapolationLimit,
          {{"ChartResultControl1.updateExtrapolationLimit",
            [this] { m_chart->updateExtrapolationLimit(m_setup->limitIndex()); }}});
    route(m_results, &StatisticalResultsControl::SRPrintReport,
          {{"ChartResultControl1.printReport", [this] { m_chart->printReport(); }}});
    route(m_setup, &JitterSetupControl::JSChangeFitMethod,
          {{"ChartResultControl1.refitFigures", [this] { m_chart->refitFigures(m_setup->fitMethod()); }}});
    // While a run is armed or running it uses the driver: no other instrument can be connected.
    route(m_chart, &ChartResultControl::RunStateChanged,
          {{"JitterSetupControl1.setConnectionChangeAllowed",
            [this] { m_setup->setConnectionChangeAllowed(!m_host->shown().runActive()); }}});
    connect(m_chart, &ChartResultControl::RunStateChanged, this, &MainWindow::showRunState);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_host->shown().runActive()) {
        // The scan and its driver are in use on the session's thread: give the run up at its next wait, and
        // close when it has returned, with what it measured offered for logging.
        m_closeAfterRun = true;
        m_chart->abandonRun("abandoned as the window closed");
        event->ignore();
        return;
    }
    if (!mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool MainWindow::mayClose() {
    // Asked in the words of why the window is idle: a run stopped for this close, or one that ended.
    const bool stoppedForClose = std::exchange(m_runStoppedForClose, false);
    return m_chart->mayReplaceUnlogged(stoppedForClose ? Dialogs::Replacing::ClosingStoppedRun
                                                       : Dialogs::Replacing::Closing);
}

void MainWindow::showRunState() {
    // What logs, saves or prints the measurement waits for the end of a run; Esc stops only a run that can
    // be stopped.
    const bool idle = !m_host->shown().runActive();
    for (QAction* action : {m_logAction, m_csvAction, m_printAction})
        action->setEnabled(idle);
    const std::pair<QWidget*, const char*> buttons[] = {{m_results, "PrintButton"},
                                                        {m_results, "ReportButton"},
                                                        {m_data, "MeasPrintButton"},
                                                        {m_data, "MeasSaveToCSVFileButton"}};
    for (const auto& [page, name] : buttons)
        page->findChild<QPushButton*>(QString::fromLatin1(name))->setEnabled(idle);
    m_stopAction->setEnabled(m_host->shown().runView.logCaption == "Stop");
    // What replaces the measurement or the connection waits for the end of a run too.
    m_recentMenu->setEnabled(idle && !m_recentMenu->isEmpty());
    m_restoreAction->setEnabled(idle);
    m_setup->setRestoreAllowed(idle);
    if (!m_closeAfterRun || m_host->shown().runActive())
        return;
    m_closeAfterRun = false;
    // A run that ended by itself meanwhile is asked about as any unlogged run is.
    const RunEnd end = m_host->shown().outcome.end;
    m_runStoppedForClose = end == RunEnd::Stopped || end == RunEnd::Abandoned;
    // Closed after the run's tick has returned; what it measured is offered for logging first, and
    // again at every later close until it was logged or let go.
    QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::tabSelected(int index) {
    switch (index) {
    case kSetupTab:
        call({"JitterSetupControl1.showSetupBertConnection", [this] { m_setup->showSetupBertConnection(); }});
        break;
    case kBathtubTab:
        call({"ChartResultControl1.showBertConnection", [this] { m_chart->showBertConnection(); }});
        break;
    case kResultsTab:
    case kDataTab:
        break;
    default:
        m_services.messenger.showMessage("Illegal Tab Index");
        break;
    }
}

void MainWindow::openLogFile(const std::string& path) {
    if (!m_chart->mayReplaceUnlogged(Dialogs::Replacing::ReadingAFile))
        return;
    m_tabs->setCurrentIndex(kBathtubTab);
    m_chart->readLogFile(path);
}

void MainWindow::openStoredRun(const StoredRun& run) {
    if (m_host->shown().runActive()) {
        // The run's points are on the page until it has ended; say so rather than do nothing.
        m_services.messenger.showMessage("A run is in progress: open the stored run once it has ended.", {},
                                         Severity::Information);
        return;
    }
    if (!m_chart->mayReplaceUnlogged(Dialogs::Replacing::OpeningAStoredRun))
        return;
    m_tabs->setCurrentIndex(kBathtubTab);
    m_host->send([this, run](MeasurementSession& s) {
        if (!s.openStoredRun(run))
            return;
        // The run comes with the fit that made its figures: the page and the overlay follow it.
        const FitMethod method = s.state().fitMethod;
        const std::string log = s.logFile();
        m_host->askFrontEnd([&] {
            m_storedLog = log;
            showStatusArea();
            m_setup->showFitMethod(method);
            m_chart->refitOverlay();
        });
    });
}

void MainWindow::showResults() {
    if (m_resultsWindow == nullptr)
        m_resultsWindow = new ResultsWindow(
            m_services.messenger, [this](const StoredRun& run) { openStoredRun(run); },
            [this](const std::string& path) { openOverlay(path); }, this);
    m_resultsWindow->showStore(m_recorder.store());
    m_resultsWindow->show();
    m_resultsWindow->raise();
}

void MainWindow::openOverlay(const std::string& path) {
    m_chart->overlayFile(path);
}

void MainWindow::showStatusArea() {
    if (m_statusArea == nullptr)
        return;
    const SessionSnapshot& shown = m_host->shown();
    m_statusArea->showMeasurement(shown.hasPoints, shown.logFile,
                                  !m_storedLog.empty() && shown.logFile == m_storedLog, shown.unlogged);
}

void MainWindow::confirmDone(const QString& done) {
    const LocalDateTime now = m_services.clock.now();
    m_statusArea->confirm(QStringLiteral("%1:%2:%3")
                              .arg(now.hour, 2, 10, QLatin1Char('0'))
                              .arg(now.minute, 2, 10, QLatin1Char('0'))
                              .arg(now.second, 2, 10, QLatin1Char('0')),
                          done);
}

void MainWindow::fillRecentMenu() {
    m_recentMenu->clear();
    int number = 0;
    for (const std::string& path : recentFiles(m_services.settings)) {
        ++number;
        const QString shown = QString::fromStdString(path);
        QAction* action =
            m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(number).arg(QFileInfo(shown).fileName()));
        action->setObjectName(QStringLiteral("RecentFileAction%1").arg(number));
        action->setToolTip(shown);
        action->setStatusTip(shown);
        connect(action, &QAction::triggered, this, [this, path] { openRecentFile(path); });
    }
    m_recentMenu->setEnabled(number > 0 && !m_host->shown().runActive());
}

void MainWindow::openRecentFile(const std::string& path) {
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        removeRecentFile(m_services.settings, path);
        fillRecentMenu();
        m_services.messenger.showMessage(path + " is no longer there: it was taken off Open Recent.", {},
                                         Severity::Warning);
        return;
    }
    openLogFile(path);
}

void MainWindow::restoreLastSetup() {
    if (m_host->shown().runActive())
        return;
    const std::optional<SavedSetup> saved = lastSetup(m_services.settings);
    if (!saved) {
        m_services.messenger.showMessage("No setup has been kept yet: each run keeps its setup, and each "
                                         "connection its instrument, for Restore Last Setup.",
                                         {}, Severity::Information);
        return;
    }
    // On the setup page, which shows what was brought back; selecting it first keeps its start delays
    // from being written over by the record's.
    m_tabs->setCurrentIndex(kSetupTab);
    m_setup->restoreSetupChoices(saved->choices);
    const ConnectionState& now = m_host->shown().state.connection;
    if (saved->connectionKey.empty() ||
        (now.bertConnectionType == saved->connectionKey && now.gpibAddress == saved->gpibAddress &&
         now.resource == saved->resource))
        return;
    // A described model is read again from its file where this session has not read it yet.
    if (!saved->modelFile.empty() && findInstrumentModel(saved->connectionKey) == nullptr) {
        try {
            describedModel(saved->modelFile);
        } catch (const std::exception& e) {
            m_services.messenger.showMessage("The last connection's model file cannot be used:\r\n" +
                                                 std::string(e.what()),
                                             {}, Severity::Warning);
            return;
        }
    }
    m_host->send([key = saved->connectionKey, address = saved->gpibAddress,
                  resource = saved->resource](MeasurementSession& s) { s.connect(key, address, resource); });
}
