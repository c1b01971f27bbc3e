// SPDX-License-Identifier: MIT
// The "Bathtub Curve" page.
#include "ChartResultControl.h"

#include "BathtubChart.h"
#include "CapturePrint.h"
#include "ExtrapolationLimits.h"
#include "FiguresPanel.h"
#include "LogFile.h"
#include "PageWidgets.h"
#include "ReportContent.h"
#include "ReportPrinter.h"
#include "RunStatusLine.h"
#include "SetupLists.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

ChartResultControl::ChartResultControl(ShellServices& services, SessionHost& session, QWidget* parent)
    : QWidget(parent), m_services(services), m_session(session) {
    setObjectName(QStringLiteral("ChartResultControl"));
    buildControls();
    // Page start: cursor tracking off, an empty chart, then the initial values.
    m_cursorButton->setChecked(false);
    m_chart->setCursorTracking(false);
    m_chart->refresh();
    showInitialValues();
}

ChartResultControl::~ChartResultControl() = default;

void ChartResultControl::buildControls() {
    m_chart = new BathtubChart(m_session.shown().chart);
    m_chart->showDelaysOf(&m_session.shown().state.record);
    m_chart->setMinimumSize(420, 320);
    m_panel = new FiguresPanel;
    // The instrument's stopwatch reads from any thread; without instruments the time stands still.
    m_status = new RunStatusLine([this] {
        return m_services.session.instruments ? m_services.session.instruments->stopwatch.seconds() : 0.0;
    });

    m_runButton = makeButton(this, "Run1", QStringLiteral("Run"));
    m_logButton = makeButton(this, "LogButton", QStringLiteral("Log To File"));
    m_readButton = makeButton(this, "ReadFileButton", QStringLiteral("Read From File"));
    m_printButton = makeButton(this, "PrintButton", QStringLiteral("Print Window"));
    m_reportButton = makeButton(this, "ReportButton", QStringLiteral("Print Report"));
    m_cursorButton = makeButton(this, "CursorButton", QStringLiteral("Cursor Track"));
    m_cursorButton->setCheckable(true);
    auto* help = makeButton(this, "CRHelpButton", QStringLiteral("BT Curve Help"));
    m_overlayButton = makeButton(this, "OverlayButton", QStringLiteral("Overlay File..."));
    m_clearOverlayButton = makeButton(this, "ClearOverlayButton", QStringLiteral("Clear Overlay"));
    m_clearOverlayButton->setEnabled(false);
    m_horizZoom = new QCheckBox(QStringLiteral("Horiz Zoom"));
    m_horizZoom->setObjectName(QStringLiteral("HorizZoomCheckbox"));
    m_vertZoom = new QCheckBox(QStringLiteral("Vert Zoom"));
    m_vertZoom->setObjectName(QStringLiteral("VertZoomCheckbox"));
    auto* qScale = new QCheckBox(QStringLiteral("Q Scale"));
    qScale->setObjectName(QStringLiteral("QScaleCheckbox"));
    auto* errorBars = new QCheckBox(QStringLiteral("Error Bars"));
    errorBars->setObjectName(QStringLiteral("ErrorBarsCheckbox"));
    errorBars->setToolTip(QStringLiteral(
        "Each point's 95 % interval from the errors and bits behind it; an arrow down from its bound "
        "where no error was counted.\nA file keeps no counts: the bars of its points come from the least "
        "counts its points can have had."));

    // The connection in use heads the page, a line of its own as wide as the page, so that no figure or
    // warning of the panel can push it out of sight.
    m_connection = new QLineEdit;
    m_connection->setObjectName(QStringLiteral("BertConnectionChartTextBox"));
    m_connection->setReadOnly(true);
    m_connection->setAccessibleName(QStringLiteral("BERT Connection"));
    m_connection->setMaximumWidth(
        m_connection->fontMetrics().horizontalAdvance(QStringLiteral("QX460-DCOM")) * 3 / 2);
    m_connectionDetail = makeConnectionDetail("BertConnectionChartDetail");
    auto* connectionLabel = new QLabel(QStringLiteral("BERT Connection"));
    connectionLabel->setObjectName(QStringLiteral("Label3"));
    connectionLabel->setBuddy(m_connection);
    auto* connectionRow = new QWidget;
    connectionRow->setObjectName(QStringLiteral("CRConnectionRow"));
    auto* connectionLayout = new QHBoxLayout(connectionRow);
    connectionLayout->setContentsMargins(0, 0, 0, 0);
    connectionLayout->addWidget(connectionLabel);
    connectionLayout->addWidget(m_connection, 1);
    connectionLayout->addWidget(m_connectionDetail, 4);

    auto* top = new QHBoxLayout;
    top->addWidget(m_chart, 1);
    top->addWidget(m_panel);

    // Two rows, so that every caption keeps its width in a narrow window: what acts on the measurement,
    // then how the chart shows it.
    auto* actions = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_runButton, m_logButton, m_readButton, m_printButton,
                                                      m_reportButton, m_cursorButton})
        actions->addWidget(w);
    actions->addStretch();
    actions->addWidget(help);
    auto* views = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_horizZoom, m_vertZoom, qScale, errorBars})
        views->addWidget(w);
    views->addStretch();
    views->addWidget(m_overlayButton);
    views->addWidget(m_clearOverlayButton);

    auto* layout = new QVBoxLayout(this);
    // The rows under the chart stand close, and close to the page's foot, so that the side panel keeps
    // its height on a small screen.
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), margins.top(), margins.right(), 2);
    layout->setSpacing(4);
    layout->addWidget(connectionRow);
    layout->addLayout(top, 1);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    rows->addLayout(actions);
    rows->addLayout(views);
    rows->addWidget(m_status);
    layout->addLayout(rows);
    // The keyboard reads the page as the eye does: the connection, the side panel, the two rows, then the
    // status line.
    setTabChain({m_connection, m_panel->limitList(),
                 m_panel->findChild<QTabWidget*>(QStringLiteral("CRPanelTabs"))->tabBar(),
                 m_panel->bestCurvesBox(), m_runButton, m_logButton, m_readButton, m_printButton,
                 m_reportButton, m_cursorButton, help, m_horizZoom, m_vertZoom, qScale, errorBars,
                 m_overlayButton, m_clearOverlayButton,
                 m_status->findChild<QLineEdit*>(QStringLiteral("MessageTextBox"))});

    connect(m_runButton, &QPushButton::clicked, this, &ChartResultControl::runButtonClicked);
    connect(m_logButton, &QPushButton::clicked, this, &ChartResultControl::logButtonClicked);
    connect(m_readButton, &QPushButton::clicked, this, &ChartResultControl::readFileButtonClicked);
    connect(m_printButton, &QPushButton::clicked, this, &ChartResultControl::printButtonClicked);
    connect(m_reportButton, &QPushButton::clicked, this, &ChartResultControl::printReport);
    connect(m_cursorButton, &QPushButton::toggled, m_chart, &BathtubChart::setCursorTracking);
    connect(qScale, &QCheckBox::toggled, m_chart, &BathtubChart::setQScale);
    connect(errorBars, &QCheckBox::toggled, m_chart, &BathtubChart::setErrorBars);
    // Toggled, not clicked: a box set through the keyboard or assistive technology zooms too.
    connect(m_horizZoom, &QCheckBox::toggled, this, &ChartResultControl::zoomBoxClicked);
    connect(m_vertZoom, &QCheckBox::toggled, this, &ChartResultControl::zoomBoxClicked);
    connect(help, &QPushButton::clicked, this,
            [this] { m_services.help.showHelp(HelpViewer::kBathtubPage); });
    connect(m_overlayButton, &QPushButton::clicked, this, [this] {
        if (const auto path = m_services.dialogs.openFileName(this))
            overlayFile(*path);
    });
    connect(m_clearOverlayButton, &QPushButton::clicked, this, &ChartResultControl::clearOverlay);
    connect(m_panel->limitList(), &QComboBox::currentIndexChanged, this, &ChartResultControl::limitPicked);
    connect(m_panel->bestCurvesBox(), &QCheckBox::toggled, this,
            [this](bool on) { m_chart->setSecondCurves(on ? &m_session.shown().bestCurves : nullptr); });
}

void ChartResultControl::showInitialValues() {
    m_panel->clearFigures();
    showBertConnection();
    // The list is filled anew; selecting its entry then is a change of position, which counts as a pick.
    // Filled with no entry selected: from there every entry is a change.
    QComboBox* list = m_panel->limitList();
    fillList(list, extrapolationLimitList().entries, -1);
    const int index = m_session.shown().state.record.setup.extrapolationLimitIndex;
    if (index >= 0 && index < kExtrapolationLimitCount)
        list->setCurrentIndex(index);
    repaint();
}

void ChartResultControl::figuresReset() {
    m_panel->clearFigures();
    showBertConnection();
}

void ChartResultControl::UpdateSetup() {
    const MeasurementRecord& r = m_session.shown().state.record;
    m_panel->showSetup(r);
    // Shows the record's limit; its value is the record's already, so nothing is recalculated here. The
    // setup page follows a new entry.
    if (showLimitEntry(m_panel->limitList(), r.setup))
        emit CRChangeExtrapolationLimit();
    m_chart->refresh();
    showBertConnection();
}

void ChartResultControl::UpdateMeasurementValues() {
    m_panel->showFigures(m_session.shown().state);
    if (!hasJitterFigures(m_session.shown().state.fit))
        m_status->setStatusText(noJitterFiguresText(m_session.shown().state.fit));
    showBertConnection();
    repaint();
}

void ChartResultControl::showBertConnection() {
    showConnection(m_connection, m_connectionDetail, m_session.shown().state.connection);
}

void ChartResultControl::updateExtrapolationLimit(int index) {
    m_panel->limitList()->setCurrentIndex(index);
}

void ChartResultControl::limitPicked(int index) {
    if (index < 0)
        return;
    m_session.send([index](MeasurementSession& s) { s.pickExtrapolationLimit(index); });
    m_chart->refresh();
}

void ChartResultControl::refitFigures(const FitMethod& method) {
    m_session.send([method](MeasurementSession& s) { s.chooseFitMethod(method); });
    refitOverlay();
}

void ChartResultControl::refitOverlay() {
    // The overlay's curves and TJ are by the fit in use, as the current measurement's are.
    if (!m_overlay)
        return;
    // Fitted on the session's thread from the same points, which neither side changes.
    auto refitted = std::make_shared<OverlayMeasurement>();
    refitted->name = m_overlay->name;
    refitted->record = m_overlay->record;
    refitted->dataRateHz = m_overlay->dataRateHz;
    m_session.send([this, refitted](MeasurementSession& s) {
        s.refitOverlay(*refitted);
        m_session.askFrontEnd([&] { showOverlay(std::move(*refitted)); });
    });
}

void ChartResultControl::showPointsShortfall(const std::string& text) {
    m_panel->showPointsShortfall(text);
}

void ChartResultControl::zoomBoxClicked() {
    m_chart->setZoomAllowed(m_horizZoom->isChecked(), m_vertZoom->isChecked());
}

void ChartResultControl::runButtonClicked() {
    // Without an instrument there is no run to replace anything: only the message that says so.
    if (m_session.shown().state.connection.bertConnectionType != kConnectionNone &&
        !mayReplaceUnlogged(Dialogs::Replacing::Running))
        return;
    m_session.send([](MeasurementSession& s) { s.runClicked(); });
}

bool ChartResultControl::mayReplaceUnlogged(Dialogs::Replacing what) {
    if (!m_session.shown().unlogged || m_session.shown().runActive())
        return true;
    switch (m_services.dialogs.askBeforeReplacing(this, what)) {
    case Dialogs::ReplaceChoice::LogFirst: {
        // The session is idle: the log is written, its path asked on this thread, before this returns.
        auto logged = std::make_shared<bool>(false);
        logToFile([logged](bool written) { *logged = written; });
        m_session.settle();
        return *logged;
    }
    case Dialogs::ReplaceChoice::Discard:
        return true;
    case Dialogs::ReplaceChoice::Cancel:
        break;
    }
    return false;
}

void ChartResultControl::logButtonClicked() {
    if (m_session.shown().runView.logCaption == "Stop")
        stopRun();
    else
        logToFile();
}

void ChartResultControl::stopRun() {
    m_session.stop();
    // The run ends at its next point: the plan's time left no longer applies.
    m_status->showTimeLeft(std::nullopt, false);
    m_status->stopPending();
}

void ChartResultControl::abandonRun(const std::string& reason) {
    m_session.abandon(reason);
    m_status->showTimeLeft(std::nullopt, false);
}

void ChartResultControl::logToFile(std::function<void(bool logged)> then) {
    const PathChooser choose = m_session.chooserOnFrontEnd([this] {
        return m_services.dialogs.saveFileName(this, MakeFileName("JitterLog", m_services.clock),
                                               Dialogs::SavedFile::Log);
    });
    m_session.send([this, choose, then = std::move(then)](MeasurementSession& s) {
        const bool logged = s.logToFile(choose);
        m_session.askFrontEnd([&] {
            if (logged && m_afterLog)
                m_afterLog(s);
            if (logged && m_afterFile)
                m_afterFile(s.logFile());
            if (then)
                then(logged);
        });
    });
}

void ChartResultControl::readFileButtonClicked() {
    if (!mayReplaceUnlogged(Dialogs::Replacing::ReadingAFile))
        return;
    std::optional<std::string> path;
    try {
        path = m_services.dialogs.openFileName(this);
    } catch (const std::exception& e) {
        m_services.messenger.showMessage(std::string("Error in read file operation: ") + e.what());
        return;
    }
    if (path)
        readLogFile(*path);
}

void ChartResultControl::readLogFile(const std::string& path) {
    m_session.send([this, path](MeasurementSession& s) {
        if (s.readLogFile(path) && m_afterFile)
            m_session.askFrontEnd([&] { m_afterFile(path); });
    });
}

void ChartResultControl::overlayFile(const std::string& path) {
    m_session.send([this, path](MeasurementSession& s) {
        std::optional<OverlayMeasurement> read = s.readOverlay(path);
        if (read)
            m_session.askFrontEnd([&] { showOverlay(std::move(*read)); });
    });
}

void ChartResultControl::showOverlay(OverlayMeasurement overlay) {
    // The chart lets go of the old overlay before it goes.
    m_chart->setOverlay(nullptr);
    m_overlay = std::move(overlay);
    m_chart->setOverlay(&*m_overlay);
    m_panel->setOverlayWarning(overlayRateWarning(*m_overlay, m_session.shown().state.record.Frequency));
    m_clearOverlayButton->setEnabled(true);
}

void ChartResultControl::clearOverlay() {
    m_chart->setOverlay(nullptr);
    m_overlay.reset();
    m_panel->setOverlayWarning({});
    m_clearOverlayButton->setEnabled(false);
}

void ChartResultControl::printButtonClicked() {
    m_chart->setPrintColours(true);
    if (printMainWindow(*this, m_services.dialogs, m_services.messenger,
                        "Error in sending BathTub Curve Window to Printer"))
        emit Printed(QStringLiteral("the Bathtub Curve window"));
    m_chart->setPrintColours(false);
}

bool ChartResultControl::printReport() {
    std::string failure;
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Portrait);
        if (!m_services.dialogs.choosePrinter(this, printer))
            return false;
        const ReportContent content =
            reportContent(m_session.shown().state, m_session.shown().logFile, m_services.clock.now());
        // The title names the PDF file's document.
        printer.setDocName(QString::fromStdString(content.title));
        failure = ReportPrinter(content, *m_chart).print(printer);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure.empty()) {
        emit Printed(QStringLiteral("the report"));
        return true;
    }
    m_services.messenger.showMessage("Error in printing the report: " + failure);
    return false;
}

void ChartResultControl::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ChartResultControl::runStateChanged() {
    const RunViewState& v = m_session.shown().runView;
    // A run that lost its instrument leaves no connection.
    showBertConnection();
    m_runButton->setEnabled(v.runEnabled);
    m_readButton->setEnabled(v.readFileEnabled);
    m_panel->limitList()->setEnabled(v.limitListEnabled);
    // What reads or prints the measurement waits for the end of a run, which may still change it.
    for (QPushButton* b : {m_overlayButton, m_reportButton, m_printButton})
        b->setEnabled(!m_session.shown().runActive());
    m_logButton->setEnabled(v.logEnabled);
    m_logButton->setText(QString::fromStdString(v.logCaption));
    m_logButton->setAccessibleName(m_logButton->text());
    QFont font = m_logButton->font();
    font.setBold(v.logBold);
    m_logButton->setFont(font);
    // The status line's run begins at the click and ends when the page is idle again.
    const bool active = m_session.shown().runActive();
    if (active && !m_runActive)
        m_status->runArmed();
    else if (!active && m_runActive)
        m_status->runEnded();
    m_runActive = active;
    emit RunStateChanged();
}
