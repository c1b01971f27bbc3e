// SPDX-License-Identifier: MIT
// The "Bathtub Curve" page.
#include "ChartResultControl.h"

#include "BathtubChart.h"
#include "CapturePrint.h"
#include "ExtrapolationDepth.h"
#include "ExtrapolationLimits.h"
#include "IntervalText.h"
#include "LogFile.h"
#include "PageWidgets.h"
#include "ReportContent.h"
#include "ReportPrinter.h"
#include "ResultsTable.h"
#include "RunTimeEstimate.h"
#include "SetupLists.h"
#include "ValueLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

// The object names of a caption and its value label, plus the caption text. valueName is also the
// label a ResultsRow must carry to be shown in that row.
struct ValueRow {
    const char* captionName;
    const char* caption;
    const char* valueName;
};

// Their order is the order in the Results group. Built with firstRow 1, entry i sits in grid row i
// + 1.
const ValueRow kFigureRows[] = {
    {"FreqLabel", "Frequency (Hz):", "CRFrequencyValue"},
    {"BitPeriodLabel", "Bit Period (ps):", "CRBitPeriodValue"},
    {"EyeOpeningLabel", "Eye Opening (ps):", "CREyeOpeningValue"},
    {"EyeOpeningUILabeL", "Eye Opening (UI):", "CREyeOpeningUIValue"},
    {"LeftUILabel", "Left Intersect (UI):", "CRLeftUIValue"},
    {"RightUILabel", "Right Intersect (UI):", "CRRightUIValue"},
    {"TotalJitterUILabel", "TJ (UI):", "CRTJUIValue"},
    {"TotalJitterPSLabel", "TJ (ps):", "CRTJPSValue"},
    {"DJLabel", "DJ (ps):", "CRDJPSValue"},
    {"RJLabel", "RJ pk-pk (ps):", "CRRJPSValue"},
    {"RJSigmaLabel", "RJ sigma (ps):", "CRRJSigmaPSValue"},
    {"FitMethodLabel", "Fit:", "CRFitMethodValue"},
};

const ValueRow kSetupRows[] = {
    {"UpperLimitLabel", "Upper Meas Limit BER:", "CRUpperLimitValue"},
    {"LowerLimitLabel", "Lower Meas Limit BER:", "CRLowerLimitValue"},
    {"ErrorsPerStepLabel", "Err Per Step:", "CRErrPerStepValue"},
    {"MaxAccumTimeLabel", "Max Accum Time (s):", "CRMaxAccumTimeValue"},
    {"MinPointsLabel", "Min Req Pts:", "CRMinReqPtValue"},
    {"StepSizeLabel", "Step Size (ps):", "CRStepSizeValue"},
};

// The interval labels, the figure each stands beside, and what it is to a screen reader.
const struct {
    // beside must equal a valueName in kFigureRows, because buildControls searches that table for
    // it with no bound.
    const char* beside;
    const char* name;
    const char* description;
} kIntervalLabels[] = {{"CRTJPSValue", "CRTJPSInterval", "TJ 95 % interval"},
                       {"CRDJPSValue", "CRDJPSInterval", "DJ 95 % interval"},
                       {"CRRJSigmaPSValue", "CRRJSigmaPSInterval", "RJ sigma 95 % interval"}};

// Keeps the order of `wanted`, not of `all`. A label that appears twice in `all` yields two rows,
// and labels not listed are dropped.
template <size_t N>
std::vector<ResultsRow> rowsOf(const ValueRow (&wanted)[N], const std::vector<ResultsRow>& all) {
    std::vector<ResultsRow> rows;
    for (const ValueRow& w : wanted)
        for (const ResultsRow& r : all)
            if (r.label == w.valueName)
                rows.push_back(r);
    return rows;
}

template <size_t N> std::vector<const char*> namesOf(const ValueRow (&rows)[N]) {
    std::vector<const char*> names;
    for (const ValueRow& r : rows)
        names.push_back(r.valueName);
    return names;
}

// A group of caption and value rows, from `firstRow` of its grid.
template <size_t N> QGroupBox* valueGroup(const QString& title, const ValueRow (&rows)[N], int firstRow = 0) {
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    // Each entry takes one grid row, with the caption in column 0 and the value in column 1, which
    // takes the spare width.
    int row = firstRow;
    for (const ValueRow& r : rows)
        addValueRow(grid, row++, 0, r.captionName, QString::fromLatin1(r.caption), r.valueName);
    grid->setColumnStretch(1, 1);
    return group;
}

// Read-only, so the text can be selected and scrolled but not edited. The accessible name is what
// a screen reader announces.
QLineEdit* readOnlyLine(const char* name, const QString& accessibleName) {
    auto* line = new QLineEdit;
    line->setObjectName(QString::fromLatin1(name));
    line->setReadOnly(true);
    line->setAccessibleName(accessibleName);
    return line;
}

} // namespace

// m_fit, m_actions and m_scan all share m_model. The hooks call back into this page when the
// actions change setup, data or figures.
ChartResultControl::ChartResultControl(ShellServices& services, QWidget* parent)
    : QWidget(parent), m_services(services),
      m_fit(services.state.record, services.state.fit, m_model, services.kelvane, services.messenger, *this),
      m_actions(services.state.record, services.state.fit, m_model, m_fit, services.messenger,
                BathtubPageHooks{
                    .updateSetup = [this] { UpdateSetup(); },
                    .dataReady = [this] { emit DataReady(); },
                    .updateMeasurementValues = [this] { UpdateMeasurementValues(); },
                    .calculationsDone = [this] { emit CalculationsDone(); },
                    .extrapolationLimitChanged = [this] { emit CRChangeExtrapolationLimit(); },
                    .figuresReset =
                        [this] {
                            // A file's points come without their error counts.
                            m_services.state.errorCounts = ErrorCounts{};
                            clearFigures();
                            showBertConnection();
                        },
                }),
      m_scan(services.state, m_model, services.kelvane, services.messenger, services.sleeper,
             services.stopwatch, *this) {
    setObjectName(QStringLiteral("ChartResultControl"));
    // Has the fit follow the state's current method.
    m_fit.followMethod(services.state.fitMethod);
    // Created in the body because it needs the three helpers constructed above.
    m_run = std::make_unique<RunControl>(services.state, m_actions, m_fit, m_scan, *this, services.messenger,
                                         services.runTimer, services.stopwatch);
    // Must come before anything that touches m_chart, m_progress or the limit list, which it
    // creates.
    buildControls();
    m_model.onRedraw = [this] { m_chart->refresh(); };
    m_model.onResetZoom = [this] { m_chart->resetView(); };

    // Page start: cursor tracking off, an empty chart, then the initial values.
    m_cursorButton->setChecked(false);
    m_chart->setCursorTracking(false);
    m_model.emptyAllSeries();
    m_chart->refresh();
    // The progress bar counts percent from 1 to 100.
    m_progress->setRange(1, 100);
    // Last, because filling the limit list fires limitPicked, which needs m_run and the widgets.
    InitializeValues();
}

ChartResultControl::~ChartResultControl() = default;

void ChartResultControl::buildControls() {
    m_chart = new BathtubChart(m_model);
    m_chart->setMinimumSize(420, 320);

    m_runButton = makeButton(this, "Run1", QStringLiteral("Run"));
    m_logButton = makeButton(this, "LogButton", QStringLiteral("Log To File"));
    m_readButton = makeButton(this, "ReadFileButton", QStringLiteral("Read From File"));
    m_printButton = makeButton(this, "PrintButton", QStringLiteral("Print Window"));
    m_reportButton = makeButton(this, "ReportButton", QStringLiteral("Print Report"));
    m_cursorButton = makeButton(this, "CursorButton", QStringLiteral("Cursor Track"));
    m_cursorButton->setCheckable(true);
    auto* help = makeButton(this, "CRHelpButton", QStringLiteral("BT Curve Help"));
    auto* overlay = makeButton(this, "OverlayButton", QStringLiteral("Overlay File..."));
    m_clearOverlayButton = makeButton(this, "ClearOverlayButton", QStringLiteral("Clear Overlay"));
    m_clearOverlayButton->setEnabled(false);
    m_horizZoom = new QCheckBox(QStringLiteral("Horiz Zoom"));
    m_horizZoom->setObjectName(QStringLiteral("HorizZoomCheckbox"));
    m_vertZoom = new QCheckBox(QStringLiteral("Vert Zoom"));
    m_vertZoom->setObjectName(QStringLiteral("VertZoomCheckbox"));
    auto* qScale = new QCheckBox(QStringLiteral("Q Scale"));
    qScale->setObjectName(QStringLiteral("QScaleCheckbox"));

    m_limitList = new QComboBox;
    m_limitList->setObjectName(QStringLiteral("LowerExtrapLimitComboBox"));
    m_limitList->setAccessibleName(QStringLiteral("Results for BER:"));
    m_limitList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* limitLabel = new QLabel(QStringLiteral("Results for BER:"));
    limitLabel->setObjectName(QStringLiteral("ExtrapLimitLabel"));
    limitLabel->setBuddy(m_limitList);

    m_connection = readOnlyLine("BertConnectionChartTextBox", QStringLiteral("BERT Connection"));
    m_message = readOnlyLine("MessageTextBox", QStringLiteral("Message"));
    // How long the run still takes, beside its status: in a label of its own, so that the status texts
    // stay as they are, and wide enough that its text does not move the bar while it counts down.
    m_timeLeft = new ValueLabel(QStringLiteral("Time left"));
    m_timeLeft->setObjectName(QStringLiteral("RunTimeLeftLabel"));
    // Sized for the text of a long time, so the label does not resize as the time counts down.
    m_timeLeft->setMinimumWidth(
        m_timeLeft->fontMetrics().horizontalAdvance(QString::fromStdString(timeLeftText(35999, true))));
    m_timeLeftTicker = new QTimer(this);
    m_timeLeftTicker->setObjectName(QStringLiteral("RunTimeLeftTicker"));
    // Ticks once a second into countDownTimeLeft while a run's estimate is shown.
    m_timeLeftTicker->setInterval(1000);
    connect(m_timeLeftTicker, &QTimer::timeout, this, &ChartResultControl::countDownTimeLeft);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);

    // Row 0 heads the columns: the 95 % intervals stand beside the headline figures, in a column of their
    // own, under a heading in a row of its own.
    auto* figures = valueGroup(QStringLiteral("Results"), kFigureRows, 1);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(limitLabel);
    limitRow->addWidget(m_limitList, 1);
    auto* figureGrid = static_cast<QGridLayout*>(figures->layout());
    // The limit picker goes under the last figure: twelve figures in rows 1–12 put it in row 13,
    // spanning the three columns.
    figureGrid->addLayout(limitRow, std::size(kFigureRows) + 1, 0, 1, 3);
    for (const auto& interval : kIntervalLabels) {
        auto* range = new ValueLabel(QString::fromLatin1(interval.description));
        range->setObjectName(QString::fromLatin1(interval.name));
        int row = 0;
        // Finds the row of the figure the interval belongs beside. CRTJPSValue is entry 7, so its
        // interval lands in grid row 8, past the heading row.
        while (std::string(kFigureRows[row].valueName) != interval.beside)
            ++row;
        figureGrid->addWidget(range, row + 1, 2);
    }
    auto* intervalCaption = new QLabel(QStringLiteral("95 % interval"));
    intervalCaption->setObjectName(QStringLiteral("CRIntervalCaption"));
    figureGrid->addWidget(intervalCaption, 0, 2);
    intervalCaption->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    intervalCaption->setStyleSheet(QStringLiteral("color: palette(mid); font-style: italic;"));
    m_intervalNote = new QLabel;
    m_intervalNote->setObjectName(QStringLiteral("CRIntervalNote"));
    m_intervalNote->setWordWrap(true);
    // The interval note sits one row below the limit picker.
    figureGrid->addWidget(m_intervalNote, std::size(kFigureRows) + 2, 0, 1, 3);
    // The fit's name wraps rather than widen the panel and shrink the chart.
    if (auto* fitName = figures->findChild<QLabel*>(QStringLiteral("CRFitMethodValue")))
        fitName->setWordWrap(true);
    auto* setup = valueGroup(QStringLiteral("Setup"), kSetupRows);
    auto* connectionLabel = new QLabel(QStringLiteral("BERT Connection"));
    connectionLabel->setObjectName(QStringLiteral("Label3"));
    connectionLabel->setBuddy(m_connection);

    m_extrapolationWarning = new QLabel;
    m_extrapolationWarning->setObjectName(QStringLiteral("ExtrapolationWarningLabel"));
    m_extrapolationWarning->setWordWrap(true);
    m_extrapolationWarning->setStyleSheet(QStringLiteral("color: #b35900;"));
    m_overlayWarning = new QLabel;
    m_overlayWarning->setObjectName(QStringLiteral("OverlayWarningLabel"));
    m_overlayWarning->setWordWrap(true);
    m_overlayWarning->setStyleSheet(QStringLiteral("color: #b35900;"));
    // The panel keeps its width, whatever its texts, and scrolls rather than crowd when the window is low.
    auto* panel = new QWidget;
    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(figures);
    side->addWidget(m_extrapolationWarning);
    side->addWidget(m_overlayWarning);
    side->addWidget(setup);
    side->addWidget(connectionLabel);
    side->addWidget(m_connection);
    side->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("CRPanel"));
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed at the panel's preferred width plus a scroll bar, so a scroll bar that appears covers
    // nothing and the chart takes the rest.
    scroll->setFixedWidth(panel->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());

    auto* top = new QHBoxLayout;
    top->addWidget(m_chart, 1);
    top->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_runButton, m_logButton, m_readButton, m_printButton,
                                         m_reportButton, m_cursorButton, m_horizZoom, m_vertZoom, qScale})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(overlay);
    buttons->addWidget(m_clearOverlayButton);
    buttons->addWidget(help);

    auto* messageLabel = new QLabel(QStringLiteral("Message"));
    messageLabel->setObjectName(QStringLiteral("Label1"));
    messageLabel->setBuddy(m_message);
    auto* progressLabel = new QLabel(QStringLiteral("Progress"));
    progressLabel->setObjectName(QStringLiteral("Label2"));
    auto* status = new QHBoxLayout;
    status->addWidget(messageLabel);
    status->addWidget(m_message, 3);
    status->addWidget(m_timeLeft);
    status->addWidget(progressLabel);
    status->addWidget(m_progress, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    layout->addLayout(status);

    // Run is forwarded through a lambda because m_run is a pointer owned here, not a QObject slot.
    connect(m_runButton, &QPushButton::clicked, this, [this] { m_run->runClicked(); });
    connect(m_logButton, &QPushButton::clicked, this, &ChartResultControl::logButtonClicked);
    connect(m_readButton, &QPushButton::clicked, this, &ChartResultControl::readFileButtonClicked);
    connect(m_printButton, &QPushButton::clicked, this, &ChartResultControl::printButtonClicked);
    connect(m_reportButton, &QPushButton::clicked, this, &ChartResultControl::printReport);
    // Cursor tracking and the Q scale go straight to the chart, with no state kept on the page.
    connect(m_cursorButton, &QPushButton::toggled, m_chart, &BathtubChart::setCursorTracking);
    connect(qScale, &QCheckBox::toggled, m_chart, &BathtubChart::setQScale);
    // Toggled, not clicked: a box set through the keyboard or assistive technology zooms too.
    connect(m_horizZoom, &QCheckBox::toggled, this, &ChartResultControl::zoomBoxClicked);
    connect(m_vertZoom, &QCheckBox::toggled, this, &ChartResultControl::zoomBoxClicked);
    connect(help, &QPushButton::clicked, this,
            [this] { m_services.help.showHelp(HelpViewer::kBathtubPage); });
    connect(overlay, &QPushButton::clicked, this, [this] {
        if (const auto path = m_services.dialogs.openFileName(this))
            overlayFile(*path);
    });
    connect(m_clearOverlayButton, &QPushButton::clicked, this, &ChartResultControl::clearOverlay);
    // Fires both for user picks and for the index changes made while the list is refilled.
    connect(m_limitList, &QComboBox::currentIndexChanged, this, &ChartResultControl::limitPicked);
}

void ChartResultControl::InitializeValues() {
    m_actions.initializeValues();
    showInitialValues();
}

// Also resets the state's intervals, so the figures shown and the stored intervals are cleared
// together.
void ChartResultControl::clearFigures() {
    m_services.state.intervals = FitIntervals{};
    m_extrapolationWarning->clear();
    m_intervalNote->clear();
    for (const auto& interval : kIntervalLabels)
        clearValueLabels(this, {interval.name});
    clearValueLabels(this, namesOf(kFigureRows));
    clearValueLabels(this, namesOf(kSetupRows));
}

void ChartResultControl::showInitialValues() {
    clearFigures();
    showBertConnection();
    // The list is filled anew; selecting its entry then is a change of position, which counts as a pick.
    // Filled with no entry selected: from there every entry is a change.
    fillList(m_limitList, extrapolationLimitList().entries, -1);
    const int index = m_services.state.record.setup.extrapolationLimitIndex;
    // An index outside the list leaves it with no entry selected.
    if (index >= 0 && index < kExtrapolationLimitCount)
        m_limitList->setCurrentIndex(index);
    repaint();
}

// Refreshes the setup values, the limit picker, the chart's limit lines and the connection text.
void ChartResultControl::UpdateSetup() {
    const MeasurementRecord& r = m_services.state.record;
    showRows(this, rowsOf(kSetupRows, resultsPageRows(r, m_services.state.fit)));
    // Shows the record's limit; its value is the record's already, so nothing is recalculated here. The
    // setup page follows a new entry.
    if (showLimitEntry(m_limitList, r.setup))
        emit CRChangeExtrapolationLimit();
    // The chart's limit lines are redrawn from the record's extrapolation and lower BER limits.
    m_model.showLimits(r.setup.extrapolationLimit, r.setup.lowerBERLimit);
    m_chart->refresh();
    showBertConnection();
}

// Recomputes the intervals into the state on each call, so the labels and the state always agree.
// The three ranges are listed in the order of kIntervalLabels.
void ChartResultControl::showIntervals() {
    FitIntervals& i = m_services.state.intervals;
    i = intervalsFor(m_services.state, m_services.kelvane);
    const Interval* ranges[] = {&i.totalJitterPS, &i.deterministicJitterPS, &i.randomJitterSigmaPS};
    for (size_t k = 0; k < std::size(kIntervalLabels); ++k)
        showRows(this, {{kIntervalLabels[k].name, "", i.available ? intervalText(*ranges[k]) : ""}});
    m_intervalNote->setText(QString::fromStdString(intervalNote(i)));
}

void ChartResultControl::refitFigures() {
    if (m_run->active())
        return; // the run's own fit at its end uses the method then chosen
    try {
        // Errors from the refit are shown as a message, not passed to the caller.
        m_actions.refitFigures();
    } catch (const std::exception& e) {
        m_services.messenger.showMessage(std::string("Error in changing the fit\r\n") + e.what());
    }
}

// Order matters: figures first, then the fit name, intervals and warning. The status line is
// replaced only when the fit gave no jitter figures.
void ChartResultControl::UpdateMeasurementValues() {
    showRows(this, rowsOf(kFigureRows, resultsPageRows(m_services.state.record, m_services.state.fit)));
    showRows(this, {{"CRFitMethodValue", "Fit:", fitMethodName(m_services.state.fitMethod)}});
    showIntervals();
    // Figures that rest mostly on the model say so, beside them and without a box to click away.
    m_extrapolationWarning->setText(QString::fromStdString(
        deepExtrapolationWarning(extrapolationDepth(m_services.state.record, m_services.state.fit))));
    if (!hasJitterFigures(m_services.state.fit))
        setStatusText(noJitterFiguresText(m_services.state.fit));
    showBertConnection();
    repaint();
}

void ChartResultControl::showBertConnection() {
    m_connection->setText(QString::fromStdString(m_services.state.connection.bertConnectionType));
}

void ChartResultControl::updateExtrapolationLimit() {
    followLimit(m_limitList, m_services.state.record.setup);
}

// A negative index comes from the list being refilled with no entry selected, and picks nothing.
void ChartResultControl::limitPicked(int index) {
    if (index < 0)
        return;
    try {
        // During a run the record is half measured: the limit is kept for the run's own fit.
        m_actions.pickExtrapolationLimit(index, !m_run->active());
        m_chart->refresh();
    } catch (const std::exception& e) {
        m_services.messenger.showMessage(std::string("Error in changing the extrapolation limit\r\n") +
                                         e.what());
    }
}

void ChartResultControl::zoomBoxClicked() {
    m_chart->setZoomAllowed(m_horizZoom->isChecked(), m_vertZoom->isChecked());
}

// During a run the button's caption can make it a Stop button, so the click is routed to the run.
void ChartResultControl::logButtonClicked() {
    if (m_run->logButtonStops())
        m_run->stopClicked();
    else
        logToFile();
}

bool ChartResultControl::logToFile() {
    const MeasurementRecord& r = m_services.state.record;
    // Refuses, with a warning, when neither edge has a point.
    if (r.leftPointCount + r.rightPointCount == 0) {
        m_services.messenger.showMessage("There is no measurement to log: no points were measured or read.",
                                         {}, Severity::Warning);
        return false;
    }
    try {
        // The file dialog proposes a name built from "JitterLog" and the clock. Cancelling, or a
        // write that fails, returns false with the page left as it was.
        const auto path = m_services.dialogs.saveFileName(this, MakeFileName("JitterLog", m_services.clock),
                                                          Dialogs::SavedFile::Log);
        if (!path || !WriteLogFile(m_services.state.record, *path, m_services.messenger))
            return false;
        m_logFile = *path;
        setStatusText("saved measurements to: " + *path);
        // Only a successful write clears m_unlogged and remembers the file for the report.
        m_unlogged = false;
        return true;
    } catch (const std::exception& e) {
        m_services.messenger.showMessage(std::string("Error in logging to file\r\n") + e.what());
        return false;
    }
}

void ChartResultControl::readFileButtonClicked() {
    std::optional<std::string> path;
    // Errors from the dialog itself are reported here. A cancelled dialog gives no path and does
    // nothing.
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
    // Ignored while a run is active. A read that fails leaves the page and the state as they were.
    if (m_run->active())
        return;
    if (!m_actions.readLogFile(path))
        return;
    m_unlogged = false;
    m_logFile = path;
    // A file's points come from no run here: the bar that shows a run's progress is empty.
    m_progress->reset();
    // What the fit's own status said, after where the data came from.
    std::string status = "Loaded measurement data from: " + path;
    // The run's fault warning is appended only when there is one.
    if (const std::string warning = runFaultWarning(m_services.state.record); !warning.empty())
        status += "; " + warning;
    if (!hasJitterFigures(m_services.state.fit))
        status += ". " + noJitterFiguresText(m_services.state.fit);
    setStatusText(status);
}

bool ChartResultControl::overlayFile(const std::string& path) {
    std::optional<OverlayMeasurement> read;
    try {
        // Both a thrown error, after its message, and an empty result keep the current overlay
        // untouched.
        read = readOverlay(path, m_services.state.fitMethod, m_services.kelvane, m_services.messenger);
    } catch (const std::exception& e) {
        m_services.messenger.showMessage(std::string("Error in read file operation: ") + e.what());
    }
    if (!read)
        return false;
    // The chart lets go of the old overlay before it goes.
    m_chart->setOverlay(nullptr);
    m_overlay = std::move(read);
    // The chart keeps a pointer into m_overlay, valid until the next reset or reassignment.
    m_chart->setOverlay(&*m_overlay);
    m_overlayWarning->setText(
        QString::fromStdString(overlayRateWarning(*m_overlay, m_services.state.record.Frequency)));
    m_clearOverlayButton->setEnabled(true);
    return true;
}

void ChartResultControl::clearOverlay() {
    m_chart->setOverlay(nullptr);
    m_overlay.reset();
    m_overlayWarning->clear();
    m_clearOverlayButton->setEnabled(false);
}

void ChartResultControl::printButtonClicked() {
    // Print colours are on only while the window is printed, then restored for the screen.
    m_chart->setPrintColours(true);
    printMainWindow(*this, m_services.dialogs, m_services.messenger,
                    "Error in sending BathTub Curve Window to Printer");
    m_chart->setPrintColours(false);
}

bool ChartResultControl::printReport() {
    std::string failure;
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Portrait);
        // A cancelled printer dialog returns false without a message.
        if (!m_services.dialogs.choosePrinter(this, printer))
            return false;
        const ReportContent content = reportContent(m_services.state, m_logFile, m_services.clock.now());
        // The title names the PDF file's document.
        printer.setDocName(QString::fromStdString(content.title));
        // print returns an empty string on success and the failure text otherwise, so both paths
        // share the message below.
        failure = ReportPrinter(content, *m_chart).print(printer);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure.empty())
        return true;
    m_services.messenger.showMessage("Error in printing the report: " + failure);
    return false;
}

void ChartResultControl::measStarting() {
    // A new measurement is in no log until it is logged.
    m_logFile.clear();
    emit MeasStarting();
}

void ChartResultControl::setBusy(bool busy) {
    // setOverrideCursor stacks, so the guard keeps each set matched by exactly one restore.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ChartResultControl::setProgress(int percent) {
    m_progress->setValue(percent);
}

void ChartResultControl::setStatusText(const std::string& text) {
    m_message->setText(QString::fromStdString(text));
    // Puts the cursor at 0, so a long status shows its start rather than its end.
    m_message->setCursorPosition(0);
}

void ChartResultControl::timeLeftEstimated(std::optional<double> seconds, bool beforeFirstPoint) {
    // No estimate clears the label and stops the countdown.
    if (!seconds) {
        m_timeLeftTicker->stop();
        m_timeLeft->clear();
        return;
    }
    m_timeLeftSec = *seconds;
    // Remembers the estimate and the stopwatch time it was made at, so each tick counts down from
    // that pair.
    m_timeLeftSince = m_services.stopwatch.seconds();
    m_timeLeft->setText(QString::fromStdString(timeLeftText(*seconds, beforeFirstPoint)));
    // Started only once, so new estimates do not reset the tick phase.
    if (!m_timeLeftTicker->isActive())
        m_timeLeftTicker->start();
}

void ChartResultControl::countDownTimeLeft() {
    // Between points, in the run's own time.
    const double left = countedDownTimeLeft(m_timeLeftSec, m_timeLeftSince, m_services.stopwatch.seconds());
    m_timeLeft->setText(QString::fromStdString(timeLeftText(left, false)));
}

// Paints at once rather than waiting for the event loop.
void ChartResultControl::repaint() {
    QWidget::repaint();
}

void ChartResultControl::processPendingEvents() {
    QCoreApplication::processEvents();
}

void ChartResultControl::runStarting() {
    ProgramState& s = m_services.state;
    // Copies the record, fit, intervals, counts, chart model and log file, so runNeverStarted can
    // put them back.
    m_beforeRun =
        std::make_unique<Shown>(Shown{s.record, s.fit, s.intervals, s.errorCounts, m_model, m_logFile});
}

void ChartResultControl::runNeverStarted() {
    // Does nothing without a snapshot, and the snapshot is dropped after one restore.
    if (!m_beforeRun)
        return;
    ProgramState& s = m_services.state;
    s.record = m_beforeRun->record;
    s.fit = m_beforeRun->fit;
    s.intervals = m_beforeRun->intervals;
    s.errorCounts = m_beforeRun->errorCounts;
    m_model = m_beforeRun->chart;
    m_logFile = m_beforeRun->logFile;
    m_beforeRun.reset();
    // Everything the run's start emptied shows the measurement before it again; the status says why.
    const std::string status = m_message->text().toStdString();
    UpdateSetup();
    // DataReady only when there are points, and CalculationsDone only when curves were fitted, so
    // listeners see what is actually there.
    if (s.record.leftPointCount + s.record.rightPointCount > 0)
        emit DataReady();
    if (s.fit.curvesFitted) {
        UpdateMeasurementValues();
        emit CalculationsDone();
    }
    m_chart->refresh();
    setStatusText(status);
}

void ChartResultControl::runStateChanged() {
    const RunViewState& v = m_run->view();
    // An idle run that measured points leaves data not yet logged.
    if (m_run->state() == RunState::Idle && m_run->measuredPoints())
        m_unlogged = true;
    // A run that lost its instrument leaves no connection.
    showBertConnection();
    m_runButton->setEnabled(v.runEnabled);
    m_readButton->setEnabled(v.readFileEnabled);
    m_limitList->setEnabled(v.limitListEnabled);
    m_logButton->setText(QString::fromStdString(v.logCaption));
    // The accessible name follows the caption, Log or Stop, so screen readers announce the current
    // action.
    m_logButton->setAccessibleName(m_logButton->text());
    QFont font = m_logButton->font();
    font.setBold(v.logBold);
    m_logButton->setFont(font);
    emit RunStateChanged();
}
