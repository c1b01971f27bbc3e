// SPDX-License-Identifier: MIT
// The main window and its event routing.
#include "MainWindow.h"

#include "BertConnection.h"
#include "ChartResultControl.h"
#include "JitterSetupControl.h"
#include "MeasDataControl.h"
#include "StatisticalResultsControl.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

MainWindow::MainWindow(ShellServices& services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_tabs(new QTabWidget),
      m_setup(new JitterSetupControl(services)), m_chart(new ChartResultControl(services)),
      m_results(new StatisticalResultsControl(services)), m_data(new MeasDataControl(services)) {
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

    buildMenus();
    routeEvents();
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::tabSelected);
    setInitialSharedState();
    resize(1180, 800);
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
    m_logAction = menuAction(file, "LogToFileAction", QStringLiteral("&Log To File..."), QKeySequence::Save,
                             [this] { m_chart->logToFile(); });
    menuAction(file, "SaveToCsvAction", QStringLiteral("Save To &CSV File..."), {},
               [this] { clickIfEnabled(m_data, "MeasSaveToCSVFileButton"); });
    // The data page prints its listing; every other page the report.
    menuAction(file, "PrintAction", QStringLiteral("&Print..."), QKeySequence::Print, [this] {
        if (m_tabs->currentIndex() == kDataTab)
            clickIfEnabled(m_data, "MeasPrintButton");
        else
            m_chart->printReport();
    });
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
        if (m_chart->runControl().logButtonStops())
            m_chart->runControl().stopClicked();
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
    route(m_chart, &ChartResultControl::MeasStarting,
          {{"JitterSetupControl1.ReadSetup", [this] { m_setup->ReadSetup(); }},
           {"ChartResultControl1.UpdateSetup", [this] { m_chart->UpdateSetup(); }},
           {"StatisticalResultsControl1.InitializeValues", [this] { m_results->InitializeValues(); }},
           {"MeasDataControl1.Initialize", [this] { m_data->Initialize(); }}});
    route(m_chart, &ChartResultControl::DataReady,
          {{"MeasDataControl1.UpdateData", [this] { m_data->UpdateData(); }}});
    route(m_chart, &ChartResultControl::CalculationsDone,
          {{"StatisticalResultsControl1.UpdateResults", [this] { m_results->UpdateResults(); }}});
    route(
        m_chart, &ChartResultControl::CRChangeExtrapolationLimit,
        {{"JitterSetupControl1.updateExtrapolationLimit", [this] { m_setup->updateExtrapolationLimit(); }}});
    route(
        m_setup, &JitterSetupControl::JSChangeExtrapolationLimit,
        {{"ChartResultControl1.updateExtrapolationLimit", [this] { m_chart->updateExtrapolationLimit(); }}});
    route(m_results, &StatisticalResultsControl::SRPrintReport,
          {{"ChartResultControl1.printReport", [this] { m_chart->printReport(); }}});
    route(m_setup, &JitterSetupControl::JSChangeFitMethod,
          {{"ChartResultControl1.refitFigures", [this] { m_chart->refitFigures(); }}});
    // While a run is armed or running it uses the driver: no other instrument can be connected.
    route(m_chart, &ChartResultControl::RunStateChanged,
          {{"JitterSetupControl1.setConnectionChangeAllowed",
            [this] { m_setup->setConnectionChangeAllowed(!m_chart->runControl().active()); }}});
    connect(m_chart, &ChartResultControl::RunStateChanged, this, &MainWindow::runStateChanged);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    RunControl& run = m_chart->runControl();
    if (run.active()) {
        // The scan and its driver are in use below this call: stop, and close when the run has returned.
        m_closeAfterRun = true;
        if (!run.stopRequested())
            run.stopClicked();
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
    if (!m_chart->hasUnloggedPoints())
        return true;
    // Asked in the words of why the window is idle: a run stopped for this close, or one that ended.
    const bool stoppedForClose = m_runStoppedForClose;
    m_runStoppedForClose = false;
    switch (m_services.dialogs.askBeforeClosing(this, stoppedForClose)) {
    case Dialogs::CloseChoice::LogFirst:
        if (!m_chart->logToFile())
            return false;
        break;
    case Dialogs::CloseChoice::CloseWithoutLog:
        break;
    case Dialogs::CloseChoice::KeepOpen:
        return false;
    }
    return true;
}

void MainWindow::runStateChanged() {
    // Logging waits for the end of a run; Esc stops only a run that can be stopped.
    m_logAction->setEnabled(!m_chart->runControl().active());
    m_stopAction->setEnabled(m_chart->runControl().logButtonStops());
    if (!m_closeAfterRun || m_chart->runControl().active())
        return;
    m_closeAfterRun = false;
    m_runStoppedForClose = true;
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

void MainWindow::setInitialSharedState() {
    ProgramState& s = m_services.state;
    s.record = MeasurementRecord{};
    s.record.setup.extrapolationLimitIndex = 9;
    s.fit = FitResults{};
    dropDrivers(s.connection);
    s.connection.bertConnectionType = kConnectionNone;
    s.connection.heartbeatSec = 0;
}

void MainWindow::openLogFile(const std::string& path) {
    m_tabs->setCurrentIndex(kBathtubTab);
    m_chart->readLogFile(path);
}

void MainWindow::openOverlay(const std::string& path) {
    m_chart->overlayFile(path);
}
