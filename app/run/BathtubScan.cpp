// SPDX-License-Identifier: MIT
// The bathtub scan: prepares the instrument, then measures both edges of the eye point by point.
#include "BathtubScan.h"

#include "BertConnection.h"
#include "CheckedMath.h"
#include "GaussianTail.h"
#include "InstrumentDelay.h"
#include "InstrumentModels.h"
#include "InstrumentSilent.h"
#include "NumberFormat.h"
#include "QualifiedFit.h"
#include "RetryingBERT.h"
#include "TargetSchedule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <map>

namespace {

// What a driver returns for a reading it could not take.
constexpr double kDriverFailure = -1;
// Tries of the start-edge nudge, 1 ps outwards each.
constexpr int kNudgeTries = 6;
// Above this the instrument's synchronisation is not trusted, whatever the upper limit.
constexpr double kHighestSyncThreshold = 0.001;
// A reading at or below this share of the lower limit is neither drawn nor stored.
constexpr double kFloorOfLowerLimit = 0.1;
// With a TJ target: the errors a gate waits for (the most a setup holds), so that the time ends it.
constexpr int16_t kTargetGateErrors = INT16_MAX;
// The accumulation times the target schedule may choose, s.
const std::vector<int> kTargetGateSecs = {0, 1, 2, 4, 8, 16, 32};
// 95 % of a normal figure lies within this many standard deviations.
constexpr double kNormal95 = 1.959963984540054;
// The last reading to a target is the shortest that brings the tails' variance of TJ this far below the
// target's, so that the interval, which may read wider, is within the target too.
constexpr double kLastReadingMargin = 0.8;
// Gates, each the longest the time left allows, at a delay past an edge's last point that count no error
// before the run gives up on it; its delta readings are no gates.
constexpr int kFewestGatesBeyond = 4;
// The progress shown while a run reads on to its target, at the most: 100 is the end of the run.
constexpr int kLastProgress = 99;
// The transition density the best estimate's search starts from.
constexpr double kStartingDensity = 0.5;
// The refits of the interval that decides whether a target is reached.
constexpr int kTargetResamples = 1000;
// After an interval wider than the tails' information said, how much further that must narrow before the
// interval is refitted.
constexpr double kRecheckMargin = 0.98;
// Whatever the tails' information says, the interval is refitted after this much of the refinement's
// instrument time, and then each time that time has grown by a quarter.
constexpr double kFirstIntervalCheckSec = 30;
constexpr double kIntervalCheckGrowth = 1.25;

} // namespace

const char* edgeName(ScanEdge edge) {
    return edge == ScanEdge::Left ? "left" : "right";
}

const char* kindName(ReadingKind kind) {
    return kind == ReadingKind::Delta ? "delta" : "accumulated";
}

const char* verdictName(ReadingVerdict verdict) {
    switch (verdict) {
    case ReadingVerdict::Accepted:
        return "accepted";
    case ReadingVerdict::Rejected:
        return "rejected";
    case ReadingVerdict::BelowFloor:
        return "below floor";
    case ReadingVerdict::Failed:
        return "failed";
    }
    return "";
}

// How the two edges differ.
struct BathtubScan::Edge {
    ScanEdge side;
    double startPS;
    int direction; // +1 moves towards higher delays (the left edge), -1 towards lower ones
    const char* statusText;
    int acceptedSeries;
    int rejectedSeries;
    double (*table)[3];
    int16_t* count;
    int progressCap;
};

BathtubScan::BathtubScan(ProgramState& state, BathtubChartModel& chart, KelvaneLibrary& kelvane,
                         Messenger& messenger, Sleeper& sleeper, const Stopwatch& stopwatch,
                         SessionEvents& events)
    : m_state(state), m_chart(chart), m_kelvane(kelvane), m_messenger(messenger), m_sleeper(sleeper),
      m_stopwatch(stopwatch), m_events(events) {}

void BathtubScan::RunBathtubScan(const StopFlag& stopRequested) {
    m_estimate.reset();
    m_readings = 0;
    m_outcome = RunOutcome{};
    try {
        scan(stopRequested);
    } catch (const InstrumentSilent& e) {
        // An instrument that stopped answering is no connection any more: it is made again to go on.
        m_state.connection.bertConnectionType = kConnectionNone;
        reportFault(e);
    } catch (const std::exception& e) {
        reportFault(e);
    }
    clearEstimate();
}

void BathtubScan::reportFault(const std::exception& e) {
    clearEstimate(); // before the message, which may wait for the user
    fail(e.what());
    m_events.runActivity("");
    // A silent instrument is one fault: what the session withheld goes in this one message.
    m_messenger.showMessage(std::string("Error in Run Quindle\r\n") + faultDescription(e));
    m_events.setBusy(false);
}

void BathtubScan::clearEstimate() {
    if (m_estimate)
        m_events.timeLeftEstimated(std::nullopt, false);
    m_estimate.reset();
}

ScanPlan BathtubScan::plan() const {
    const MeasurementRecord& r = m_state.record;
    const SetupParameters& s = r.setup;
    ScanPlan p;
    p.rateHz = r.Frequency;
    p.heartbeatSec = m_state.connection.heartbeatSec;
    p.heartbeatBER = m_heartbeatBER;
    p.errorsPerPoint = s.errorsPerPoint;
    p.maxAccumTimeSec = s.maxAccumTimeSec;
    p.stepPS = s.stepSizePS;
    p.upperBER = s.upperBERLimit;
    p.lowerBER = s.lowerBERLimit;
    p.eyeWidthPS = r.EyeWidth;
    p.bitPeriodPS = r.bitPeriodPS;
    p.eyeCenterPS = r.EyeCenter;
    p.nudgesStartEdges = !s.manualStartEdges;
    p.pointsPerEdge = kMeasuredPointsPerEdge;
    p.betweenEdgesSec = kBetweenEdgesMs / 1000.0;
    p.timeOutEndsEdge = timedOutGateGivesNoReading();
    p.decidedBelowBER = decidesEarly() ? earlyDecisionFloor() : 0;
    // With a target the scan ends an edge where its delta BER no longer resolves the BER.
    if (s.targetTJPS > 0)
        p.lowerBER = std::max(p.lowerBER, m_heartbeatBER);
    return p;
}

bool BathtubScan::decidesEarly() const {
    const InstrumentModel* model = findInstrumentModel(m_state.connection.bertConnectionType);
    return m_state.record.setup.decideEarly && model != nullptr && model->countsWhileGating;
}

double BathtubScan::earlyDecisionFloor() const {
    // Below this a reading is neither drawn nor stored: one proven below it is decided.
    return m_state.record.setup.lowerBERLimit * kFloorOfLowerLimit;
}

bool BathtubScan::timedOutGateGivesNoReading() const {
    // Some testers' drivers fail an accumulation whose gate ran out of time, which ends the edge.
    const InstrumentModel* model = findInstrumentModel(m_state.connection.bertConnectionType);
    return model != nullptr && model->timedOutGateEndsEdge;
}

void BathtubScan::fail(const std::string& fault) {
    if (m_outcome.end == RunEnd::Failed)
        return;
    m_outcome = {RunEnd::Failed, fault};
    m_state.record.runFault = fault;
}

bool BathtubScan::takeStop() {
    if (m_outcome.end == RunEnd::Done)
        m_outcome.end = RunEnd::Stopped;
    return true;
}

void BathtubScan::failureExit(const char* fault) {
    // The driver, or the check of typed edges, has shown why; the log says what failed first.
    fail(fault);
    m_events.runActivity("");
    m_events.setBusy(false);
}

void BathtubScan::scan(const StopFlag& stopRequested) {
    m_runStartedSec = m_stopwatch.seconds();
    m_refinementSec = 0;
    MeasurementRecord& r = m_state.record;
    const SetupParameters& s = r.setup;
    r.rightPointCount = 0;
    r.leftPointCount = 0;
    r.runFault.clear();
    clearPointTables(r);
    m_state.errorCounts = ErrorCounts{};
    m_state.errorCounts.known = true;

    IBERT* driver = driverForConnection(m_state.connection, m_messenger);
    if (driver == nullptr)
        return failureExit("no instrument for the connection");
    // An operation that times out is tried again, each retry said among the run's messages; one that
    // times out once more than the setup allows ends the run as a silent instrument does.
    RetryingBERT retrying(*driver, s.retries, m_sleeper, [this](const std::string& note) {
        m_events.runActivity(note);
        m_events.runNote(note);
    });
    IBERT* bert = &retrying;
    // A stop taken before the first point (while the run was armed, or while the instrument was being
    // prepared) ends the run there.
    const auto stoppedBeforeFirstPoint = [&] {
        if (!stopRequested)
            return false;
        m_events.runActivity("");
        m_events.setStatusText("done with measurements");
        m_events.measurementsStopped(measurementsStoppedText(0, 0, true));
        return takeStop();
    };
    if (stoppedBeforeFirstPoint())
        return;
    m_progress = 1;
    m_events.setProgress(m_progress);
    const double preparationStarted = m_stopwatch.seconds();
    m_events.preparing(m_lastPreparationSec.value_or(RunProgress::kFirstPreparationSec),
                       provisionalScanSeconds());
    m_events.runActivity(s.manualStartEdges ? "setting the sync threshold" : "aligning the instrument");
    m_events.setStatusText("Performing Auto Align");
    m_events.repaint();

    // A sync threshold below the upper limit would lose sync inside the measured range; one above 1e-3
    // is lowered to it.
    const double sync = bert->getSyncThreshold();
    if (sync < s.upperBERLimit) {
        if (!bert->setSyncThreshold(s.upperBERLimit))
            return failureExit("the sync threshold could not be set");
    } else if (sync > s.upperBERLimit && sync > kHighestSyncThreshold) {
        if (!bert->setSyncThreshold(kHighestSyncThreshold))
            return failureExit("the sync threshold could not be set");
    }
    if (!s.manualStartEdges && !bert->doAutoAlign(s.upperBERLimit))
        return failureExit("the auto align failed");
    m_events.setStatusText("");
    m_events.runActivity("measuring the eye");
    m_events.repaint();
    if (!takeEyeMeasurements(r, bert->getEyeMeasurements()))
        return failureExit("the eye could not be measured");
    if (s.manualStartEdges && !CheckManualEdges())
        return failureExit("the typed start edges were refused");
    if (stoppedBeforeFirstPoint())
        return;
    // The chart's view returns to the whole eye only now: a run that ends before its first point leaves
    // the view of the measurement before it.
    m_chart.clearGraph();
    m_heartbeatBER =
        m_kelvane.MinBERPerHeartbeat(s.errorsPerPoint, r.Frequency, m_state.connection.heartbeatSec);
    bert->setupGatingByError();
    if (decidesEarly()) {
        const double floor = earlyDecisionFloor();
        bert->decideAccumulationsEarly(
            [floor](const AccumulationCounts& c) { return provenBelow(c.errors, c.bits, floor); });
    } else {
        bert->decideAccumulationsEarly({});
    }
    m_estimate.emplace(plan());
    if (s.targetTJPS > 0)
        m_refinementSec = plannedRefinementSeconds();
    m_events.timeLeftEstimated(m_estimate->beforeFirstPoint() + m_refinementSec, true);
    m_lastPreparationSec = m_stopwatch.seconds() - preparationStarted;
    m_lastEye = LastEye{m_state.connection.bertConnectionType, r.Frequency, r.EyeWidth, r.bitPeriodPS};
    // A stop taken while the eye was measured or the estimate was shown ends the run here, before any
    // reading.
    if (stoppedBeforeFirstPoint())
        return;

    const Edge left{ScanEdge::Left,
                    r.leftStartPS,
                    +1,
                    "starting left measurements",
                    BathtubChartModel::Left,
                    BathtubChartModel::LeftRejected,
                    r.leftEdgePoints,
                    &r.leftPointCount,
                    50};
    const Edge right{ScanEdge::Right,
                     r.rightStartPS,
                     -1,
                     "starting right measurements",
                     BathtubChartModel::Right,
                     BathtubChartModel::RightRejected,
                     r.rightEdgePoints,
                     &r.rightPointCount,
                     100};
    bool stopped = scanEdge(left, *bert, stopRequested);
    if (!stopped) {
        m_progress = 50;
        m_events.setProgress(m_progress);
        m_events.repaint();
        m_sleeper.sleepMs(kBetweenEdgesMs);
        stopped = scanEdge(right, *bert, stopRequested);
    }
    if (!stopped && s.targetTJPS > 0 && m_outcome.end != RunEnd::Failed)
        stopped = refineToTarget(*bert, stopRequested);
    if (stopped)
        takeStop();

    // Leave the instrument sampling at the eye centre; the reading itself is not needed.
    m_events.runActivity("setting the delay to the eye centre");
    bert->getDeltaBER(wrapDelay(r, r.EyeCenter, false));
    m_events.setProgress(100);
    m_events.repaint();
    m_events.runActivity("");
    m_events.setStatusText("done with measurements");
    // What a stopped run holds is said beside the status, which stays as every scan leaves it.
    if (stopped)
        m_events.measurementsStopped(measurementsStoppedText(r.leftPointCount, r.rightPointCount, false));
}

std::optional<double> BathtubScan::provisionalScanSeconds() const {
    // The eye is measured only after the alignment; until then the eye the same instrument showed last
    // stands for it, with this run's setup.
    if (!m_lastEye || m_lastEye->connection != m_state.connection.bertConnectionType)
        return std::nullopt;
    try {
        ScanPlan p = plan();
        p.rateHz = m_lastEye->rateHz;
        p.eyeWidthPS = m_lastEye->eyeWidthPS;
        p.bitPeriodPS = m_lastEye->bitPeriodPS;
        p.heartbeatBER = m_kelvane.MinBERPerHeartbeat(m_state.record.setup.errorsPerPoint, p.rateHz,
                                                      m_state.connection.heartbeatSec);
        const double seconds = RunTimeEstimate(p).beforeFirstPoint();
        return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // no estimate is no failure
    }
}

bool BathtubScan::scanEdge(const Edge& e, IBERT& bert, const StopFlag& stopRequested) {
    MeasurementRecord& r = m_state.record;
    const SetupParameters& s = r.setup;

    int16_t scanDelay = toInt16(e.startPS);
    if (!s.manualStartEdges) {
        m_events.runActivity(std::string("searching for the start of the ") + edgeName(e.side) + " edge");
        // Outwards, 1 ps at a time, until the BER reaches the upper limit: the edge starts at the top of
        // the measurement range.
        for (int t = 0; t < kNudgeTries; ++t) {
            if (bert.getDeltaBER(instrumentDelayOf(r, scanDelay)) >= s.upperBERLimit)
                break;
            scanDelay = checked::int16(scanDelay - e.direction);
        }
    }
    int16_t delay = instrumentDelayOf(r, scanDelay);
    const int16_t step = checked::int16(static_cast<long>(s.stepSizePS) * e.direction);
    m_events.setStatusText(e.statusText);

    bool negativeReading = false;
    std::optional<double> previousBER;
    for (int pointIndex = 0; e.direction > 0 ? scanDelay < r.EyeCenter : scanDelay > r.EyeCenter;
         ++pointIndex) {
        m_events.runActivity(pointActivityText(e.side, pointIndex, scanDelay, previousBER));
        ScanReading reading;
        reading.edge = e.side;
        reading.index = pointIndex;
        reading.delayPS = scanDelay;
        reading.instrumentDelayPS = delay;

        const double started = m_stopwatch.seconds();
        double b = bert.getDeltaBER(delay);
        // A delay that could not be set gives no reading here, and accumulating would measure at the
        // previous delay.
        bool failed = b == kDriverFailure;
        double accumulationSec = 0;
        std::optional<AccumulationCounts> decided;
        // With a target the scan only finds the edges, by their delta BER: it ends where that no longer
        // resolves the BER, and the schedule reads deeper where it pays.
        const bool findsEdgeOnly = s.targetTJPS > 0 && !failed && b < m_heartbeatBER;
        if (!failed && b < m_heartbeatBER && !findsEdgeOnly) {
            const double accumulationStarted = m_stopwatch.seconds();
            b = bert.getAccumulatedBER();
            accumulationSec = m_stopwatch.seconds() - accumulationStarted;
            reading.kind = ReadingKind::Accumulated;
            failed = b == kDriverFailure;
            decided = bert.lastEarlyDecision();
            reading.decidedEarly = decided.has_value() && !failed;
        }
        reading.seconds = m_stopwatch.seconds() - started;
        if (b < 0) {
            b = -b;
            negativeReading = true;
            reading.noErrorsCounted = !failed;
        }
        const double x = delayInUI(r, scanDelay);
        reading.ui = x;
        reading.ber = b;
        if (!failed)
            countReading(reading, accumulationSec, decided);

        if (failed) {
            reading.verdict = ReadingVerdict::Failed;
            // An accumulation that ran out of its time ends an edge as planned where the driver gives no
            // reading for it; any other failed reading is a fault of the instrument, and the first one
            // is what the log keeps.
            const bool timedOut = reading.kind == ReadingKind::Accumulated && timedOutGateGivesNoReading() &&
                                  reading.seconds >= s.maxAccumTimeSec;
            if (!timedOut)
                fail(std::string("a reading failed on the ") + edgeName(e.side) + " edge at " +
                     std::to_string(scanDelay) + " ps");
        } else if (b <= s.lowerBERLimit * kFloorOfLowerLimit) {
            reading.verdict = ReadingVerdict::BelowFloor;
        } else if (b > s.upperBERLimit || (negativeReading && !s.backToBackMode)) {
            reading.verdict = ReadingVerdict::Rejected;
        }
        if (reading.verdict == ReadingVerdict::Accepted) {
            m_chart.setPoint(e.acceptedSeries, pointIndex, checked::toSingle(x), checked::toSingle(b));
            m_chart.setInterval(e.acceptedSeries, pointIndex, reading.interval);
            if (*e.count < kStoredPointsPerEdge) {
                e.table[*e.count][0] = scanDelay;
                e.table[*e.count][1] = b;
                // A reading that counted no error is resampled as one that counted one: its BER is the
                // instrument's resolution, and at most about that.
                (e.side == ScanEdge::Left ? m_state.errorCounts.left
                                          : m_state.errorCounts.right)[static_cast<size_t>(*e.count)] = {
                    std::max(1.0, reading.errors), reading.bits, reading.gated};
                ++*e.count;
                reading.stored = true;
            }
            m_events.dataReady();
        } else if (reading.verdict != ReadingVerdict::BelowFloor) {
            m_chart.setPoint(e.rejectedSeries, pointIndex, checked::toSingle(x), checked::toSingle(b));
            m_chart.setInterval(e.rejectedSeries, pointIndex, reading.interval);
        }

        m_chart.redraw();
        m_progress = std::min(m_progress + 3, e.progressCap);
        m_events.setProgress(m_progress);
        m_events.repaint();
        ++m_readings;
        m_events.readingTaken(reading);
        m_events.runActivity(readingActivityText(reading));
        previousBER = reading.ber;
        m_estimate->add(reading);
        // After a stop no time is left to count down: the run ends after this point.
        m_events.timeLeftEstimated(
            stopRequested ? std::optional<double>{} : m_estimate->secondsLeft() + m_refinementSec, false);
        m_events.userTurn();
        if (stopRequested)
            return true;
        if (negativeReading || b < s.lowerBERLimit || findsEdgeOnly ||
            pointIndex >= kMeasuredPointsPerEdge - 1)
            break;
        // The instrument's delay follows from the scan's each time, so that with a bit period that is not
        // a whole number of picoseconds, wrapped delays never drift from the eye.
        scanDelay = checked::int16(static_cast<long>(scanDelay) + step);
        delay = instrumentDelayOf(r, scanDelay);
    }
    return false;
}

void BathtubScan::countReading(ScanReading& reading, double accumulationSec,
                               const std::optional<AccumulationCounts>& decided) const {
    const MeasurementRecord& r = m_state.record;
    const SetupParameters& s = r.setup;
    const double b = reading.ber;
    if (reading.decidedEarly && decided) {
        // Stopped at a poll: what it had counted by then, over a time its counts decided.
        reading.errors = decided->errors;
        reading.bits = decided->bits;
    } else if (reading.kind == ReadingKind::Delta) {
        // One heartbeat's bits at the data rate; its BER is what they counted over them.
        reading.bits = r.Frequency * m_state.connection.heartbeatSec;
        reading.errors = reading.noErrorsCounted ? 0 : std::max(1.0, std::round(b * reading.bits));
    } else if (reading.noErrorsCounted) {
        // The driver reports the accumulation's resolution, one over its bits.
        reading.bits = b > 0 ? 1 / b : 0;
    } else if (accumulationSec <= s.maxAccumTimeSec + RunTimeEstimate::kGatePollSec / 2) {
        // The gate closed, seen at a poll within the maximum time: it counted its errors per point, and
        // the BER says in how many bits.
        reading.errors = s.errorsPerPoint;
        reading.bits = reading.errors / b;
        reading.gated = true;
    } else {
        // The gate ran out of time: what it counted over the time it was open, fewer than it waited for.
        const double counted = std::round(b * r.Frequency * accumulationSec);
        reading.errors = std::clamp(counted, 1.0, std::max(1.0, s.errorsPerPoint - 1.0));
        reading.bits = reading.errors / b;
    }
    reading.interval = berInterval(reading.errors, reading.bits);
}

// What a run with a TJ target has counted at each delay of each edge.
struct BathtubScan::Tally {
    struct Counted {
        double errors = 0;
        double bits = 0;
        bool gated = false; // a single reading that its error count ended
        int readings = 0;
        int gates = 0; // the accumulations among them
    };
    std::map<int, Counted> left, right;
    std::map<int, Counted>& of(ScanEdge side) { return side == ScanEdge::Left ? left : right; }
    const std::map<int, Counted>& of(ScanEdge side) const { return side == ScanEdge::Left ? left : right; }
    void add(ScanEdge side, int delayPS, double errors, double bits, bool gated) {
        Counted& c = of(side)[delayPS];
        c.errors += errors;
        c.bits += bits;
        c.gated = c.readings == 0 && gated;
        ++c.readings;
    }
};

namespace {

// The delays an edge may be read at: from its first stored point towards the eye centre, whole ps.
std::vector<int> targetDelays(const MeasurementRecord& r, ScanEdge side, int firstPS) {
    std::vector<int> delays;
    if (side == ScanEdge::Left)
        for (int d = firstPS; d < r.EyeCenter; ++d)
            delays.push_back(d);
    else
        for (int d = firstPS; d > r.EyeCenter; --d)
            delays.push_back(d);
    return delays;
}

} // namespace

TargetPlan BathtubScan::targetPlan() const {
    const MeasurementRecord& r = m_state.record;
    TargetPlan plan;
    plan.rateHz = r.Frequency;
    plan.heartbeatSec = m_state.connection.heartbeatSec;
    plan.extrapolationBER = r.setup.extrapolationLimit;
    plan.gateErrorCap = kTargetGateErrors;
    plan.shallowestBER = r.setup.upperBERLimit;
    // A tester that gives no reading for a gate its time ended reads on by its delta BER alone.
    plan.gateSecs = timedOutGateGivesNoReading() ? std::vector<int>{0} : kTargetGateSecs;
    return plan;
}

double BathtubScan::plannedRefinementSeconds() const {
    // The eye the scan expects: Gaussian edges of the estimate's sigma that reach the upper limit at the
    // start delays, a transition density of one half; the scan's delta readings counted as it takes them.
    const MeasurementRecord& r = m_state.record;
    const SetupParameters& s = r.setup;
    const double sigma = m_estimate->assumedSigmaPS();
    const double z = gaussianTailInverse(std::min(0.5, 2 * s.upperBERLimit / kStartingDensity));
    const EdgeTail left{ScanEdge::Left, r.leftStartPS - sigma * z, sigma, kStartingDensity};
    const EdgeTail right{ScanEdge::Right, r.rightStartPS + sigma * z, sigma, kStartingDensity};
    const TargetPlan plan = targetPlan();
    try {
        TargetSchedule schedule(
            plan, left, right, targetDelays(r, ScanEdge::Left, static_cast<int>(std::lround(r.leftStartPS))),
            targetDelays(r, ScanEdge::Right, static_cast<int>(std::lround(r.rightStartPS))));
        for (const EdgeTail& t : {left, right}) {
            const double start = t.side == ScanEdge::Left ? r.leftStartPS : r.rightStartPS;
            const double step = t.side == ScanEdge::Left ? s.stepSizePS : -s.stepSizePS;
            for (double d = start; t.side == ScanEdge::Left ? d < r.EyeCenter : d > r.EyeCenter; d += step) {
                const double b = t.ber(d);
                schedule.addBits(t.side, d, r.Frequency * m_state.connection.heartbeatSec);
                if (b < std::max(s.lowerBERLimit, m_heartbeatBER))
                    break;
            }
        }
        const double spent = m_estimate->beforeFirstPoint();
        return schedule.secondsTo(s.targetTJPS, std::max(0.0, s.maxTimeSec - spent), std::nullopt, INT_MIN);
    } catch (const std::exception&) {
        return 0; // no expectation is no failure
    }
}

void BathtubScan::endRefinement(const std::string& why) {
    m_events.runActivity(why);
    m_events.setStatusText(why);
}

bool BathtubScan::refineToTarget(IBERT& bert, const StopFlag& stopRequested) {
    MeasurementRecord& r = m_state.record;
    SetupParameters& s = r.setup;
    Tally tally;
    for (const ScanEdge side : {ScanEdge::Left, ScanEdge::Right}) {
        const bool isLeft = side == ScanEdge::Left;
        const auto& counts = isLeft ? m_state.errorCounts.left : m_state.errorCounts.right;
        for (int i = 0; i < (isLeft ? r.leftPointCount : r.rightPointCount); ++i) {
            const ReadingCounts& c = counts[static_cast<size_t>(i)];
            tally.add(side, static_cast<int>((isLeft ? r.leftEdgePoints : r.rightEdgePoints)[i][0]), c.errors,
                      c.bits, c.gated);
        }
    }
    if (tally.left.empty() || tally.right.empty())
        return false; // no edge to refine: the scan's figures stand as they are

    // The gates wait for as many errors as a setup holds and end by their time; the setup is the user's
    // again afterwards.
    const int16_t chosenErrors = s.errorsPerPoint, chosenAccumSec = s.maxAccumTimeSec;
    struct Restore {
        SetupParameters& setup;
        int16_t errors, accumSec;
        ~Restore() {
            setup.errorsPerPoint = errors;
            setup.maxAccumTimeSec = accumSec;
        }
    } restore{s, chosenErrors, chosenAccumSec};
    s.errorsPerPoint = kTargetGateErrors;
    bert.decideAccumulationsEarly({});
    bert.setupGatingByError();
    m_events.setStatusText("measuring to the target");

    const std::vector<int> leftDelays = targetDelays(r, ScanEdge::Left, tally.left.begin()->first);
    const std::vector<int> rightDelays = targetDelays(r, ScanEdge::Right, tally.right.rbegin()->first);
    const TargetPlan plan = targetPlan();
    const FitMethod tails = fitMethodNamed(kDensityFitKey);
    double calibration = 1; // the interval's half width over what the tails' information says
    const double refinementStarted = m_stopwatch.seconds();
    std::optional<ScanEdge> lastSide;
    int lastDelay = INT_MIN;
    writeTally(tally);
    bool intervalUnknown = false;  // the last check of the interval found none: more points are needed
    bool awaitingInterval = false; // nor could any edge read on past its points: only more counts help
    double nextCheckSec = kFirstIntervalCheckSec; // of the refinement's time, when the interval is due
    while (!stopRequested) {
        const double timeLeft = s.maxTimeSec - (m_stopwatch.seconds() - m_runStartedSec);
        const FitOutcome fit = BathtubFit(m_kelvane).fit(r, tails, false, m_state.errorCounts);
        const FitResults& f = fit.results;
        const bool figures = fit.hasFigures() && f.leftSigmaPS > 0 && f.rightSigmaPS > 0;
        if (!figures || intervalUnknown) {
            // Too few points for the tails, or for their interval: an edge reads on past its deepest
            // point, the shorter edge first, as long as the gates allow, until it has them.
            const bool leftFirst = figures ? fit.leftPointCount <= fit.rightPointCount
                                           : r.leftPointCount < fewestPointsToFit(tails);
            std::optional<bool> read;
            for (const ScanEdge side : leftFirst ? std::array{ScanEdge::Left, ScanEdge::Right}
                                                 : std::array{ScanEdge::Right, ScanEdge::Left}) {
                const int points = side == ScanEdge::Left ? r.leftPointCount : r.rightPointCount;
                const EdgeTail tail{side, side == ScanEdge::Left ? f.leftMeanPS : f.rightMeanPS,
                                    side == ScanEdge::Left ? f.leftSigmaPS : f.rightSigmaPS,
                                    side == ScanEdge::Left ? f.leftDensity : f.rightDensity};
                if ((figures || points < fewestPointsToFit(tails)) &&
                    (read = readPastDeepest(side, bert, plan, timeLeft, figures ? &tail : nullptr, lastSide,
                                            lastDelay, tally)))
                    break;
            }
            if (read) {
                if (!*read)
                    return false;
                intervalUnknown = false;
                m_events.userTurn();
                continue;
            }
            if (!figures || timeLeft <= 0) {
                endRefinement(timeLeft < plan.settleSec + plan.gateExtraSec + 1
                                  ? "the time allowed for the run is spent"
                                  : "the tails give no figures to measure towards");
                return false;
            }
            // No edge reads on usefully: more counts where they tell most, and the interval refitted when it
            // is due.
            intervalUnknown = false;
            awaitingInterval = true;
        }
        // No gate longer than the time the run has left.
        TargetPlan within = plan;
        std::erase_if(within.gateSecs, [&](int gate) {
            return gate > 0 && within.settleSec + gate + within.gateExtraSec > timeLeft;
        });
        TargetSchedule schedule(within, EdgeTail{ScanEdge::Left, f.leftMeanPS, f.leftSigmaPS, f.leftDensity},
                                EdgeTail{ScanEdge::Right, f.rightMeanPS, f.rightSigmaPS, f.rightDensity},
                                leftDelays, rightDelays);
        for (const ScanEdge side : {ScanEdge::Left, ScanEdge::Right})
            for (const auto& [d, c] : tally.of(side))
                schedule.addBits(side, d, c.bits);
        const double informed = kNormal95 * std::sqrt(schedule.tjVariance());
        const double spent = m_stopwatch.seconds() - refinementStarted;
        if ((!awaitingInterval && informed * calibration <= s.targetTJPS) || spent >= nextCheckSec) {
            // The tails' information says the target is reached, or has not been checked against the interval
            // for long (it may be singular, or far off): the interval the run reports decides.
            nextCheckSec = std::max(kFirstIntervalCheckSec, kIntervalCheckGrowth * spent);
            const BestEstimate best =
                bestEstimate(r, m_state.errorCounts, kStartingDensity, {}, m_kelvane, kTargetResamples);
            const FitIntervals& i = best.qualified.intervals;
            const double half = (i.totalJitterPS.high - i.totalJitterPS.low) / 2;
            if (best.available && i.available && half <= s.targetTJPS) {
                endRefinement("the TJ interval has reached its target");
                return false;
            }
            if (best.available && i.available && half > 0 && informed > 0 && std::isfinite(informed))
                calibration = half / (informed * kRecheckMargin);
            intervalUnknown = best.available && !i.available;
            awaitingInterval = false;
            if (intervalUnknown)
                continue;
        }
        if (timeLeft <= 0) {
            endRefinement("the time allowed for the run is spent");
            return false;
        }
        const std::optional<PlannedReading> next = schedule.next(
            lastSide, lastDelay,
            awaitingInterval ? 0 : kLastReadingMargin * std::pow(s.targetTJPS / calibration / kNormal95, 2));
        if (!next) {
            endRefinement("no reading narrows the TJ interval further");
            return false;
        }
        // The time left, and the progress towards the target, by the schedule's own expectation.
        const double expected = schedule.secondsTo(s.targetTJPS / calibration, timeLeft, lastSide, lastDelay);
        m_events.timeLeftEstimated(expected, false);
        if (spent + expected > 0)
            m_events.setProgress(std::max(
                m_progress,
                static_cast<int>(m_progress + (kLastProgress - m_progress) * spent / (spent + expected))));
        const bool read = targetReading(next->side, bert, checked::int16(next->delayPS), next->gateSec,
                                        next->setsDelay, tally);
        writeTally(tally);
        if (!read)
            return false;
        lastSide = next->side;
        lastDelay = next->delayPS;
        m_events.userTurn();
    }
    return true;
}

std::optional<bool> BathtubScan::readPastDeepest(ScanEdge side, IBERT& bert, const TargetPlan& plan,
                                                 double timeLeft, const EdgeTail* tail,
                                                 std::optional<ScanEdge>& lastSide, int& lastDelay,
                                                 Tally& tally) {
    const MeasurementRecord& r = m_state.record;
    const auto& rows = tally.of(side);
    if (rows.empty())
        return std::nullopt;
    const auto deepest = side == ScanEdge::Left ? std::prev(rows.end()) : rows.begin();
    const int step = side == ScanEdge::Left ? 1 : -1;
    // The longest gate the time left allows; delta readings alone never count past an edge.
    int gateSec = 0;
    for (const int g : plan.gateSecs)
        if (plan.settleSec + g + plan.gateExtraSec <= timeLeft)
            gateSec = std::max(gateSec, g);
    if (gateSec == 0)
        return std::nullopt;
    // One delay past the deepest once that has counted errors; or the deepest again while it has counted
    // none (a few gates at most) or, where the fitted tail expects the next one to count too little, while
    // it has counted too few to be a point.
    const auto countsThere = [&](int delayPS) {
        return !tail || tail->ber(delayPS) * plan.rateHz * gateSec >= plan.fewestErrors;
    };
    const Tally::Counted& there = deepest->second;
    int delayPS = deepest->first + step;
    if (there.errors == 0 || !countsThere(delayPS)) {
        delayPS = deepest->first;
        const bool tried =
            there.errors == 0 ? there.gates >= kFewestGatesBeyond : there.errors >= plan.fewestErrors;
        if (tried || !countsThere(delayPS))
            return std::nullopt;
    }
    if (step > 0 ? delayPS >= r.EyeCenter : delayPS <= r.EyeCenter)
        return std::nullopt;
    const bool setsDelay = !(lastSide == side && lastDelay == delayPS);
    const bool read = targetReading(side, bert, checked::int16(delayPS), gateSec, setsDelay, tally);
    writeTally(tally);
    lastSide = side;
    lastDelay = delayPS;
    return read;
}

bool BathtubScan::targetReading(ScanEdge side, IBERT& bert, int16_t delayPS, int gateSec, bool setsDelay,
                                Tally& tally) {
    MeasurementRecord& r = m_state.record;
    const int16_t instrumentDelay = instrumentDelayOf(r, delayPS);
    const auto taken = [&](ReadingKind kind, double errors, double bits, double seconds) {
        ScanReading reading;
        reading.edge = side;
        reading.index = m_readings; // after the scan's own, numbered through the run
        reading.delayPS = delayPS;
        reading.instrumentDelayPS = instrumentDelay;
        reading.ui = delayInUI(r, delayPS);
        reading.kind = kind;
        reading.errors = errors;
        reading.bits = bits;
        reading.ber = bits > 0 ? std::max(errors, 1.0) / bits : 0;
        reading.noErrorsCounted = errors == 0;
        reading.stored = true;
        reading.seconds = seconds;
        reading.interval = berInterval(errors, bits);
        tally.add(side, delayPS, errors, bits, false);
        tally.of(side)[delayPS].gates += kind == ReadingKind::Accumulated;
        ++m_readings;
        m_events.readingTaken(reading);
        m_events.runActivity(readingActivityText(reading));
    };
    const auto failed = [&] {
        fail(std::string("a reading failed on the ") + edgeName(side) + " edge at " +
             std::to_string(delayPS) + " ps");
        return false;
    };
    if (setsDelay) {
        const double started = m_stopwatch.seconds();
        const double b = bert.getDeltaBER(instrumentDelay);
        if (b == kDriverFailure)
            return failed();
        const double bits = r.Frequency * m_state.connection.heartbeatSec;
        taken(ReadingKind::Delta, std::round(std::max(b, 0.0) * bits), bits, m_stopwatch.seconds() - started);
    }
    if (gateSec > 0) {
        r.setup.maxAccumTimeSec = checked::int16(gateSec);
        const double started = m_stopwatch.seconds();
        const double b = bert.getAccumulatedBER();
        const double seconds = m_stopwatch.seconds() - started;
        if (b == kDriverFailure)
            return failed();
        // A gate ends by its time: its bits are the time it was open at the data rate, unless it counted
        // its errors first.
        double errors = 0, bits = 0;
        if (b < 0) {
            bits = -1 / b;
        } else if (seconds < gateSec + RunTimeEstimate::kGatePollSec / 2 && b > 0) {
            errors = kTargetGateErrors;
            bits = errors / b;
        } else {
            bits = r.Frequency * seconds;
            errors = std::round(b * bits);
        }
        taken(ReadingKind::Accumulated, errors, bits, seconds);
    }
    return true;
}

void BathtubScan::writeTally(const Tally& tally) {
    MeasurementRecord& r = m_state.record;
    const SetupParameters& s = r.setup;
    for (const ScanEdge side : {ScanEdge::Left, ScanEdge::Right}) {
        const bool isLeft = side == ScanEdge::Left;
        double(*table)[3] = isLeft ? r.leftEdgePoints : r.rightEdgePoints;
        int16_t& count = isLeft ? r.leftPointCount : r.rightPointCount;
        auto& counts = isLeft ? m_state.errorCounts.left : m_state.errorCounts.right;
        const int series = isLeft ? BathtubChartModel::Left : BathtubChartModel::Right;
        m_chart.emptySeries(series);
        count = 0;
        // One row a delay, in the scan's order, its BER from all it counted; a delay that has counted no
        // error yet, or reads above the upper limit, has none.
        const auto row = [&](int delayPS, const Tally::Counted& c) {
            if (count >= kStoredPointsPerEdge || !(c.errors > 0) || !(c.bits > 0) ||
                c.errors / c.bits > s.upperBERLimit)
                return;
            const double ber = c.errors / c.bits;
            table[count][0] = delayPS;
            table[count][1] = ber;
            counts[static_cast<size_t>(count)] = {c.errors, c.bits, c.gated};
            m_chart.setPoint(series, count, checked::toSingle(delayInUI(r, delayPS)), checked::toSingle(ber));
            m_chart.setInterval(series, count, berInterval(c.errors, c.bits));
            ++count;
        };
        if (isLeft)
            for (const auto& [d, c] : tally.left)
                row(d, c);
        else
            for (auto it = tally.right.rbegin(); it != tally.right.rend(); ++it)
                row(it->first, it->second);
        for (int i = count; i < kStoredPointsPerEdge; ++i)
            table[i][0] = table[i][1] = 0;
    }
    m_chart.redraw();
    m_events.dataReady();
}

bool BathtubScan::CheckManualEdges() {
    MeasurementRecord& r = m_state.record;
    if (!(r.rightStartPS - r.leftStartPS > 0)) {
        m_messenger.showMessage("Must manually enter valid left and right eye edges in Jitter Setup");
        return false;
    }
    // One bit period of room either side of the instrument's range, within the 16 bits a delay has.
    const double lowest = std::max(r.minDelayPS - r.bitPeriodPS, -32768.0);
    const double highest = std::min(r.maxDelayPS + r.bitPeriodPS, 32767.0);
    const auto withinRange = [&](double start, const char* side) {
        const std::string typed =
            std::string("Manually entered ") + side + " start edge: " + formatGeneral(start) + " ps\r\n";
        if (start < lowest) {
            m_messenger.showMessage(typed + "is less than minimum Delay value: " + formatGeneral(lowest));
            return false;
        }
        if (start > highest) {
            m_messenger.showMessage(typed + "is greater than maximum Delay value: " + formatGeneral(highest));
            return false;
        }
        return true;
    };
    if (!withinRange(r.leftStartPS, "left") || !withinRange(r.rightStartPS, "right"))
        return false;
    r.EyeWidth = r.rightStartPS - r.leftStartPS;
    r.EyeCenter = r.rightStartPS - r.EyeWidth / 2;
    r.eyeCrossingPS = eyeCrossingOf(r.leftStartPS, r.rightStartPS, r.bitPeriodPS);
    return true;
}
