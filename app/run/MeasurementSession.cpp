// SPDX-License-Identifier: MIT
// The measurement session.
#include "MeasurementSession.h"

#include "BertConnection.h"
#include "ElapsedTime.h"
#include "ExtrapolationLimits.h"
#include "FitPlot.h"
#include "InstrumentModels.h"
#include "LogFile.h"
#include "NumberFormat.h"
#include "ReportContent.h"
#include "ResultsExport.h"
#include "SetupLists.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace {

constexpr double kSecondsPerDay = 86400;

// The setup, frequency and delay range of a record set to 0, ready for a new measurement.
void resetRecordForMeasurement(MeasurementRecord& r) {
    r.runFault.clear();
    SetupParameters& s = r.setup;
    s.upperBERLimit = s.lowerBERLimit = s.extrapolationLimit = 0;
    s.errorsPerPoint = s.maxAccumTimeSec = s.minPointsPerEdge = s.stepSizePS = 0;
    r.Frequency = r.bitPeriodPS = 0;
    r.minDelayPS = r.maxDelayPS = 0;
}

// Plots a record's points on a cleared chart, its eye geometry derived first; a failure is shown.
// Returns false when the record has no data rate to plot by, or the plot failed.
bool plotRecord(MeasurementRecord& r, BathtubChartModel& chart, Messenger& messenger) {
    try {
        chart.clearGraph();
        if (!deriveEyeGeometry(r)) {
            messenger.showMessage("Found invalid frequency value: " + formatGeneral(r.Frequency));
            return false;
        }
        plotMeasuredPoints(r, chart);
        chart.redraw();
        return true;
    } catch (const std::exception& e) {
        messenger.showMessage(std::string("Error in Graph Measurements Quindle\r\n") + e.what());
        return false;
    }
}

// The 95 % interval of each plotted point's BER, from the counts behind it.
void plotPointIntervals(const MeasurementRecord& r, const ErrorCounts& counts, BathtubChartModel& chart) {
    const auto plot = [&](int series, const std::array<ReadingCounts, kPointTableRows>& of, int16_t count) {
        for (int k = 0; k < std::min<int>(count, kPointTableRows); ++k) {
            const ReadingCounts& c = of[static_cast<size_t>(k)];
            chart.setInterval(series, k, berInterval(c.errors, c.bits));
        }
    };
    plot(BathtubChartModel::Left, counts.left, r.leftPointCount);
    plot(BathtubChartModel::Right, counts.right, r.rightPointCount);
}

// Shows an outcome's warnings and fault, and draws its fitted curves; a fit that ran its course returns
// the chart to its full view.
void showOutcome(const FitOutcome& outcome, BathtubChartModel& chart, Messenger& messenger) {
    for (const Message& m : outcome.messages)
        messenger.showMessage(m.text, m.title, m.severity);
    plotFittedCurves(outcome, chart);
    if (outcome.results.curvesFitted) {
        chart.resetZoom();
        chart.redraw();
    }
}

} // namespace

// The measurement on show when a run started: it comes back should the run never start.
struct MeasurementSession::Shown {
    MeasurementRecord record;
    FitMethod fitMethod;
    FitResults fit;
    FitIntervals intervals;
    GoodnessOfFit goodness;
    QualifiedFit beside;
    BestEstimate best;
    MeasurementOrigin origin;
    ErrorCounts errorCounts;
    BathtubChartModel chart;
    std::string logFile;
};

// The instruments of a session without any: no bus answers, and nothing waits.
struct MeasurementSession::Offline {
    struct NoBus : VisaLibrary {
        ViStatus viOpenDefaultRM(ViSession*) override { return VI_ERROR_SYSTEM_ERROR; }
        ViStatus viOpen(ViSession, const char*, ViAccessMode, ViUInt32, ViSession*) override {
            return VI_ERROR_RSRC_NFOUND;
        }
        ViStatus viSetAttribute(ViObject, ViAttr, ViAttrState) override { return VI_ERROR_INV_OBJECT; }
        ViStatus viWrite(ViSession, const ViByte*, ViUInt32, ViUInt32*) override {
            return VI_ERROR_INV_OBJECT;
        }
        ViStatus viRead(ViSession, ViByte*, ViUInt32, ViUInt32*) override { return VI_ERROR_INV_OBJECT; }
        ViStatus viClose(ViObject) override { return VI_SUCCESS; }
        std::string unavailableReason() const override { return "this session has no instrument bus"; }
    } visa;
    struct NoWait : Sleeper {
        void sleepMs(int) override {}
    } sleeper;
    SteadyStopwatch stopwatch;
    struct NeverFires : OneShotTimer {
        void start(int, std::function<void()>) override {}
        void stop() override {}
    } timer;
};

MeasurementSession::MeasurementSession(SessionServices services, SessionEvents& events, SetupSource& setup,
                                       SessionOptions options)
    : m_kelvane(services.kelvane), m_messenger(services.messenger),
      m_offline(services.instruments ? nullptr : std::make_unique<Offline>()),
      m_instruments(services.instruments ? *services.instruments
                                         : InstrumentServices{m_offline->visa, m_offline->sleeper,
                                                              m_offline->stopwatch, m_offline->timer}),
      m_events(events), m_setup(setup), m_options(options), m_fit(services.kelvane) {
    // Until a setup or a file says otherwise, the figures are for the list's usual limit.
    m_state.record.setup.extrapolationLimitIndex =
        static_cast<int16_t>(extrapolationLimitList().defaultIndex);
    m_chart.observe(&m_events);
    m_scan = std::make_unique<BathtubScan>(m_state, m_chart, m_kelvane, m_messenger, m_instruments.sleeper,
                                           m_instruments.stopwatch, m_events);
    m_run = std::make_unique<RunControl>(m_state.connection, m_events, m_messenger, m_instruments.runTimer,
                                         [this](const StopFlag& stopRequested) { measure(stopRequested); });
}

MeasurementSession::~MeasurementSession() = default;

InstrumentContext MeasurementSession::instrumentContext() {
    return {m_state.record, m_state.connection, m_messenger, m_instruments.sleeper, m_instruments.visa};
}

bool MeasurementSession::connect(const std::string& key, int16_t address, const std::string& resource) {
    if (runActive())
        return false;
    try {
        m_state.connection.gpibAddress = address;
        m_state.connection.resource = resource;
        m_state.connection.identification.clear();
        // The old driver goes, closing its session, before the new one opens the instrument.
        connectBert(instrumentContext(), key);
        m_state.connection.identification = connectedIdentity(m_state.connection).identification;
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in establishing BERT connection\r\n") + e.what());
        m_state.connection.bertConnectionType = kConnectionNone;
    }
    m_events.connectionChanged();
    return m_state.connection.bertConnectionType != kConnectionNone;
}

void MeasurementSession::emptyFigures() {
    resetRecordForMeasurement(m_state.record);
    FitResults& f = m_state.fit;
    f.leftIntersectPS = f.rightIntersectPS = f.leftIntersectUI = f.rightIntersectUI = 0;
    f.eyeOpeningPS = f.eyeOpeningUI = f.totalJitterPS = f.totalJitterUI = 0;
    f.deterministicJitterPS = f.randomJitterPS = f.randomJitterSigmaPS = 0;
    m_state.intervals = intervalsFor(m_state, m_kelvane, m_options.intervalResamples); // none, and why
    m_state.goodness = GoodnessOfFit{};
    m_state.beside = QualifiedFit{besideFitMethod(m_state.fitMethod), FitResults{}, m_state.intervals, {}};
    BestEstimate none;
    none.reason = m_state.intervals.reason;
    setBest(std::move(none));
}

void MeasurementSession::setBest(BestEstimate best) {
    m_state.best = std::move(best);
    FitOutcome curves;
    curves.leftCurve = m_state.best.leftCurve;
    curves.rightCurve = m_state.best.rightCurve;
    plotFittedCurves(curves, m_bestCurves);
}

void MeasurementSession::initializeValues() {
    emptyFigures();
    m_events.showInitialValues();
}

bool MeasurementSession::hasPoints() const {
    return m_state.record.leftPointCount + m_state.record.rightPointCount > 0;
}

bool MeasurementSession::enoughPoints() const {
    const MeasurementRecord& r = m_state.record;
    const int16_t minimum = r.setup.minPointsPerEdge;
    return minimum > 0 && r.leftPointCount >= minimum && r.rightPointCount >= minimum;
}

void MeasurementSession::graphMeasurements() {
    m_events.setBusy(true);
    if (plotRecord(m_state.record, m_chart, m_messenger)) {
        plotPointIntervals(m_state.record, countsFor(m_state, m_kelvane), m_chart);
        m_events.setProgress(100);
    }
    m_events.setBusy(false);
}

FitOutcome MeasurementSession::fitRecord(bool warnings) {
    MeasurementRecord& r = m_state.record;
    // The counts weigh the density-fitted fit's points and measure each fit's goodness.
    const ErrorCounts counts = countsFor(m_state, m_kelvane);
    const int resamples = m_options.intervalResamples;
    FitOutcome outcome = m_fit.fit(r, m_state.fitMethod, warnings, counts);
    // Every fit and its goodness see the points as the user's fit saw them, before its counts drop the
    // trailing rows without errors; the other fits' warnings and faults are not the user's fit's.
    QualifiedFit chosen = qualifyFit(r, outcome, m_state.fitMethod, counts, m_kelvane, resamples);
    const FitMethod besideMethod = besideFitMethod(m_state.fitMethod);
    QualifiedFit beside =
        qualifyFit(r, m_fit.fit(r, besideMethod, false, counts), besideMethod, counts, m_kelvane, resamples);
    setBest(bestEstimate(r, counts, m_state.fitMethod.transitionDensity, {&chosen, &beside}, m_kelvane,
                         resamples));
    m_state.fit = chosen.fit;
    m_state.intervals = std::move(chosen.intervals);
    m_state.goodness = chosen.goodness;
    m_state.beside = std::move(beside);
    r.leftPointCount = outcome.leftPointCount;
    r.rightPointCount = outcome.rightPointCount;
    showOutcome(outcome, m_chart, m_messenger);
    return outcome;
}

bool MeasurementSession::showAndFit() {
    try {
        m_events.updateSetup();
        m_chart.showLimits(m_state.record.setup.extrapolationLimit, m_state.record.setup.lowerBERLimit);
        graphMeasurements();
        m_events.dataReady();
        const FitOutcome outcome = fitRecord(true);
        if (!outcome.jitterFault.empty())
            throw ArithmeticFault(outcome.jitterFault);
        m_events.updateMeasurementValues();
        m_events.calculationsDone();
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in read file operation: ") + e.what());
        return false;
    }
    return true;
}

void MeasurementSession::refit() {
    const FitOutcome outcome = fitRecord(false);
    if (!outcome.jitterFault.empty()) {
        // The figures before the change would be wrong after it; say so instead of showing them silently.
        m_messenger.showMessage("Error in CalculateJitter Quindle\r\n" + outcome.jitterFault);
        return;
    }
    m_events.updateMeasurementValues();
    m_events.calculationsDone();
}

bool MeasurementSession::readLogFile(const std::string& path) {
    return openLog(path, {}, ErrorCounts{}, nullptr);
}

bool MeasurementSession::openStoredRun(const StoredRun& run) {
    return openLog(run.logPath, run.origin, run.counts, &run);
}

bool MeasurementSession::openLog(const std::string& path, const MeasurementOrigin& origin,
                                 const ErrorCounts& counts, const StoredRun* stored) {
    if (runActive())
        return false;
    MeasurementRecord read = m_state.record;
    resetRecordForMeasurement(read);
    if (!ReadDataFile(read, path, m_messenger))
        return false;
    if (stored != nullptr) {
        // The store knows what the log does not: the run's flags, and the fit that made its figures.
        read.setup.manualStartEdges = stored->manualStartEdges;
        read.setup.backToBackMode = stored->backToBackMode;
        m_state.fitMethod = stored->fitMethod;
    }
    adoptMeasurement(read, path, origin, counts);
    // A file's points come from no run: the bar that shows a run's progress is empty.
    m_events.setProgress(0);
    // What the fit's own status said, after where the data came from.
    std::string status = "Loaded measurement data from: " + path;
    if (const std::string warning = runFaultWarning(m_state.record); !warning.empty())
        status += "; " + warning;
    if (!hasJitterFigures(m_state.fit))
        status += ". " + noJitterFiguresText(m_state.fit);
    m_events.setStatusText(status);
    return true;
}

void MeasurementSession::adoptMeasurement(const MeasurementRecord& record, const std::string& logFile,
                                          const MeasurementOrigin& origin, const ErrorCounts& counts) {
    m_state.record = record;
    m_state.origin = origin;
    m_state.fit = FitResults{};
    m_state.intervals = FitIntervals{};
    m_state.goodness = GoodnessOfFit{};
    m_state.beside = QualifiedFit{};
    setBest({});
    // A file's points come without their error counts; a stored run's with them.
    m_state.errorCounts = counts;
    m_chart.emptyAllSeries();
    if (const int index = extrapolationLimitIndexOf(m_state.record.setup.extrapolationLimit); index >= 0)
        m_state.record.setup.extrapolationLimitIndex = static_cast<int16_t>(index);
    m_logFile = logFile;
    m_unlogged = false;
    m_events.figuresReset();
    showAndFit();
}

bool MeasurementSession::analyzeLogFile(const std::string& path, std::optional<int> limitIndex) {
    emptyFigures();
    m_state.origin = {};
    m_state.errorCounts = ErrorCounts{};
    m_chart.emptyAllSeries();
    bool read = false;
    try {
        // A failed read is shown by the reader; what the record then holds is still shown and fitted.
        read = ReadDataFile(m_state.record, path, m_messenger);
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in read file operation: ") + e.what());
        return false;
    }
    read = showAndFit() && read;
    if (limitIndex)
        pickExtrapolationLimit(*limitIndex);
    return read;
}

void MeasurementSession::showAgain(const Shown& before) {
    // Everything the run's start emptied shows the measurement before it again, as it was shown.
    m_state.record = before.record;
    m_state.fit = before.fit;
    m_state.intervals = before.intervals;
    m_state.goodness = before.goodness;
    m_state.beside = before.beside;
    setBest(before.best);
    m_state.origin = before.origin;
    m_state.errorCounts = before.errorCounts;
    m_chart = before.chart;
    m_logFile = before.logFile;
    m_events.updateSetup();
    if (hasPoints()) {
        m_events.dataReady();
        // A fit chosen meanwhile names the figures: they are made by it.
        if (m_state.fitMethod != before.fitMethod && enoughPoints()) {
            m_state.fit = FitResults{};
            refit();
        } else {
            m_events.updateMeasurementValues();
            m_events.calculationsDone();
        }
    }
    m_chart.redraw();
}

bool MeasurementSession::writeLog(const std::string& path) {
    if (!WriteLogFile(m_state.record, path, m_messenger))
        return false;
    m_logFile = path;
    m_unlogged = false;
    return true;
}

bool MeasurementSession::logToFile(const PathChooser& choosePath) {
    if (runActive())
        return false; // the run's points are logged when it has ended
    if (!hasPoints()) {
        m_messenger.showMessage("There is no measurement to log: no points were measured or read.", {},
                                Severity::Warning);
        return false;
    }
    try {
        const std::optional<std::string> path = choosePath();
        if (!path || !writeLog(*path))
            return false;
        m_events.setStatusText("saved measurements to: " + *path);
        return true;
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in logging to file\r\n") + e.what());
        return false;
    }
}

bool MeasurementSession::writeResultsCsv(const std::string& path, const Clock& clock) {
    return WriteResultsCSV(m_state.record, m_state.fit, path, clock, m_messenger, csvTrailer(m_state));
}

bool MeasurementSession::saveResultsCsv(const PathChooser& choosePath, const Clock& clock) {
    if (runActive())
        return false;
    if (!hasPoints()) {
        m_messenger.showMessage("There is no measurement to save: no points were measured or read.", {},
                                Severity::Warning);
        return false;
    }
    try {
        const std::optional<std::string> path = choosePath();
        return path && writeResultsCsv(*path, clock);
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in saving measurement data to file\r\n") + e.what());
        return false;
    }
}

bool MeasurementSession::pickExtrapolationLimit(int index) {
    try {
        SetupParameters& s = m_state.record.setup;
        const double limit = extrapolationLimitValue(index);
        s.extrapolationLimitIndex = static_cast<int16_t>(index);
        s.extrapolationLimit = limit;
        m_events.extrapolationLimitChanged();
        if (runActive()) {
            // The record is half measured: the limit is kept for the run's own fit.
            m_chart.showPickedLimit(limit);
            m_chart.redraw();
            return false;
        }
        if (!enoughPoints())
            return false;
        m_chart.showPickedLimit(limit);
        refit();
        return true;
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in changing the extrapolation limit\r\n") + e.what());
        return false;
    }
}

bool MeasurementSession::chooseFitMethod(const FitMethod& method) {
    m_state.fitMethod = method;
    if (runActive() || !enoughPoints())
        return false; // a run's own fit at its end uses the method then chosen
    try {
        // Nothing of the other fit may stand under this fit's name, should this one fail.
        m_state.fit = FitResults{};
        refit();
        return true;
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in changing the fit\r\n") + e.what());
        return false;
    }
}

std::optional<OverlayMeasurement> MeasurementSession::readOverlay(const std::string& path) {
    auto record = std::make_shared<MeasurementRecord>();
    try {
        if (!ReadDataFile(*record, path, m_messenger))
            return std::nullopt;
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in read file operation: ") + e.what());
        return std::nullopt;
    }
    OverlayMeasurement overlay;
    overlay.name = std::filesystem::path(path).filename().string();
    overlay.record = std::move(record);
    overlay.dataRateHz = overlay.record->Frequency;
    refitOverlay(overlay);
    return overlay;
}

void MeasurementSession::refitOverlay(OverlayMeasurement& overlay) {
    overlay.chart = std::make_unique<BathtubChartModel>();
    overlay.totalJitterPS.reset();
    overlay.totalJitterUI.reset();
    overlay.fitName = fitMethodName(m_state.fitMethod);
    if (!overlay.record)
        return;
    try {
        const auto record = std::make_unique<MeasurementRecord>(*overlay.record);
        if (!plotRecord(*record, *overlay.chart, m_messenger))
            return;
        // As a file is fitted on its own: with the fewest counts its points can have had.
        const ErrorCounts counts =
            leastErrorCounts(*record, {shortestHeartbeatSec(), longestHeartbeatSec()}, m_kelvane);
        const FitOutcome outcome = m_fit.fit(*record, m_state.fitMethod, false, counts);
        showOutcome(outcome, *overlay.chart, m_messenger);
        if (!outcome.jitterFault.empty())
            throw ArithmeticFault(outcome.jitterFault);
        if (outcome.hasFigures()) {
            overlay.totalJitterPS = outcome.results.totalJitterPS;
            overlay.totalJitterUI = outcome.results.totalJitterUI;
        }
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in read file operation: ") + e.what());
    }
}

void MeasurementSession::runClicked() {
    m_runSetupTaken = false;
    m_run->runClicked();
}

void MeasurementSession::takeRunSetup() {
    MeasurementRecord& r = m_state.record;
    const RunSetup run = m_setup.runSetup();
    r.setup = run.setup;
    if (run.setup.manualStartEdges) {
        r.leftStartPS = run.leftStartPS;
        r.rightStartPS = run.rightStartPS;
    }
    // The run is measured by the instrument connected, under the labels given with its setup.
    m_state.origin = runOrigin(m_state.connection);
    m_state.origin.labels = run.labels;
    m_runSetupTaken = true;
}

void MeasurementSession::abandonRun(const std::string& reason, double elapsedSec) {
    MeasurementRecord& r = m_state.record;
    if (!m_runSetupTaken) {
        // Abandoned before it began: it was still to be measured by the instrument connected.
        takeRunSetup();
    }
    r.elapsedTime = FormatElapsedTime(elapsedSec / kSecondsPerDay, "H:MM:SS");
    r.runFault = reason + (r.Frequency > 0 ? "" : ", before the data rate was measured");
    m_outcome = {RunEnd::Abandoned, r.runFault};
    // No fit follows: the intervals say why there are none.
    m_state.intervals = intervalsFor(m_state, m_kelvane, m_options.intervalResamples);
}

void MeasurementSession::measure(const StopFlag& stopRequested) {
    MeasurementRecord& r = m_state.record;
    m_measuredPoints = false;
    m_outcome = RunOutcome{};
    std::unique_ptr<Shown> before;
    if (m_options.restoreWhenRunNeverStarts)
        before = std::make_unique<Shown>(Shown{r, m_state.fitMethod, m_state.fit, m_state.intervals,
                                               m_state.goodness, m_state.beside, m_state.best, m_state.origin,
                                               m_state.errorCounts, m_chart, m_logFile});
    emptyFigures();
    m_chart.emptyAllSeries();
    m_chart.redraw();
    m_events.showInitialValues();
    takeRunSetup();
    m_chart.showLimits(r.setup.extrapolationLimit, r.setup.lowerBERLimit);
    // A new measurement is in no log until it is logged.
    m_logFile.clear();
    m_events.measStarting();

    const double started = m_instruments.stopwatch.seconds();
    try {
        m_scan->RunBathtubScan(stopRequested);
    } catch (const RunAbandoned& abandoned) {
        // Given up inside a wait: what was measured is kept, unfitted, and its log says why it holds no more.
        m_elapsedSec = m_instruments.stopwatch.seconds() - started;
        abandonRun(abandoned.reason, m_elapsedSec);
        m_measuredPoints = m_unlogged = hasPoints();
        if (m_measuredPoints)
            m_events.dataReady();
        m_events.setStatusText("measurements " + abandoned.reason);
        return;
    }
    m_elapsedSec = m_instruments.stopwatch.seconds() - started;
    m_outcome = m_scan->outcome();
    // The user's turn once more while the controls still say the run is on: a click held back during the
    // scan's last wait (Stop, a close) is taken as meant for the run, not for the idle page after it.
    m_events.userTurn();
    r.elapsedTime = FormatElapsedTime(m_elapsedSec / kSecondsPerDay, "H:MM:SS");
    // A run that stored no point (its preparation failed, it was stopped before its first point, or it
    // took only readings that did not qualify) leaves nothing to keep.
    m_measuredPoints = hasPoints();
    if (!m_measuredPoints) {
        // A stop before the first point said so itself; a failure says what failed, even after a stop.
        // A run that took readings did start: none of them made a point.
        if (readingsTaken() > 0) {
            m_events.setStatusText("insufficient points measured to calculate Bathtub curve");
            m_events.pointsShortOfFit(pointsShortfallText(r, m_state.fitMethod, endedEarly()) +
                                      (before ? "; the measurement before the run is shown again" : ""));
        } else if (!stopRequested || !r.runFault.empty())
            m_events.setStatusText("the run did not start" + (r.runFault.empty() ? "" : ": " + r.runFault));
        if (before)
            showAgain(*before);
        m_events.runNeverStarted();
        return;
    }
    m_unlogged = true;
    m_events.dataReady();

    if (const std::string shortfall = pointsShortfallText(r, m_state.fitMethod, endedEarly());
        !shortfall.empty()) {
        m_events.setStatusText("insufficient points measured to calculate Bathtub curve");
        m_events.pointsShortOfFit(shortfall);
        // No fit: the figures' reasons say why, as the status does.
        m_state.intervals.reason = "insufficient points measured to calculate Bathtub curve: " + shortfall;
        BestEstimate none;
        none.reason = m_state.intervals.reason;
        setBest(std::move(none));
        return;
    }
    m_events.runActivity("fitting the edges");
    const FitOutcome outcome = fitRecord(true);
    m_events.runActivity("");
    if (!outcome.jitterFault.empty()) {
        m_messenger.showMessage("Error in CalculateJitter Quindle\r\n" + outcome.jitterFault);
        return;
    }
    m_events.updateMeasurementValues();
    m_events.calculationsDone();
}
