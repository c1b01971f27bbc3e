// SPDX-License-Identifier: MIT
// The main window and its event routing.
#include "MainWindow.h"

#include "ChartResultControl.h"
#include "JitterSetupControl.h"
#include "MeasDataControl.h"
#include "StatisticalResultsControl.h"

#include <QCloseEvent>
#include <QMenuBar>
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

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction* contents = help->addAction(QStringLiteral("Quindle Help"));
    contents->setObjectName(QStringLiteral("QuindleHelp"));
    contents->setShortcut(QKeySequence::HelpContents);
    QAction* about = help->addAction(QStringLiteral("About Quindle"));
    about->setObjectName(QStringLiteral("AboutQuindle"));
    connect(contents, &QAction::triggered, this, [this] { m_services.help.showHelp(HelpViewer::kContents); });
    connect(about, &QAction::triggered, this, [this] { m_services.dialogs.showAbout(this); });

    routeEvents();
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::tabSelected);
    setInitialSharedState();
    resize(1180, 800);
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
    s.connection.bertQX316.reset();
    s.connection.bertQX318.reset();
    s.connection.bertQX460DCOM.reset();
    s.connection.bertQX460GPIB.reset();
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
