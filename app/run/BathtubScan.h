// SPDX-License-Identifier: MIT
// The bathtub scan: prepares the instrument, then walks the sampling delay from each edge of the eye
// towards its centre, one BER reading per step, drawing every point and storing the ones that qualify.
#pragma once

#include "BathtubChartModel.h"
#include "IBERT.h"
#include "KelvaneLibrary.h"
#include "Messenger.h"
#include "ProgramState.h"
#include "RunOutcome.h"
#include "RunProgress.h"
#include "RunTimeEstimate.h"
#include "ScanReading.h"
#include "SessionEvents.h"
#include "Sleeper.h"
#include "StopFlag.h"
#include "Stopwatch.h"
#include "TargetSchedule.h"

#include <optional>
#include <string>

class BathtubScan {
public:
    // Points stored per edge, and points measured per edge at the most.
    static constexpr int kStoredPointsPerEdge = 100;
    static constexpr int kMeasuredPointsPerEdge = 200;
    // The wait between the edges, ms.
    static constexpr int kBetweenEdgesMs = 1000;

    BathtubScan(ProgramState& state, BathtubChartModel& chart, KelvaneLibrary& kelvane, Messenger& messenger,
                Sleeper& sleeper, const Stopwatch& stopwatch, SessionEvents& events);

    // Runs one scan with the driver of the current connection. `stopRequested` is read once the
    // instrument is prepared, and after every point: once it is true the scan parks the instrument at the
    // eye centre (when it measured a point) and returns. Failures are shown and end the scan; what was
    // stored before them stays in the record, and the record's runFault says what failed first. An
    // instrument that stopped answering also leaves the connection "None".
    void RunBathtubScan(const StopFlag& stopRequested);

    // How the last scan ended: done, stopped, or failed with the first fault (also the record's runFault).
    const RunOutcome& outcome() const { return m_outcome; }

    // Readings the last scan took; none when it ended before its first point (a preparation that failed,
    // edges refused, a stop taken while the instrument was being prepared).
    int readingsTaken() const { return m_readings; }

    // Checks start edges typed by hand against each other and the instrument's delay range (one bit
    // period of room either side); when usable, derives the eye width, centre and crossing from them.
    bool CheckManualEdges();

private:
    struct Edge;
    struct Tally;
    void scan(const StopFlag& stopRequested);
    // Scans one edge; returns true when a stop was requested during it.
    bool scanEdge(const Edge& edge, IBERT& bert, const StopFlag& stopRequested);
    // With a TJ target: reads on where the schedule says until the best estimate's TJ interval is narrow
    // enough or the run's time is spent; returns true when a stop was requested during it.
    bool refineToTarget(IBERT& bert, const StopFlag& stopRequested);
    // One reading the schedule asked for, into `tally`: a delta BER when `setsDelay`, then an accumulation
    // of `gateSec` s unless 0. False when it failed (the fault is taken).
    bool targetReading(ScanEdge side, IBERT& bert, int16_t delayPS, int gateSec, bool setsDelay,
                       Tally& tally);
    // One reading past the deepest point of `side` with the longest gate `timeLeft` allows: at the delay
    // after it once it has counted errors, at it again while it has counted none (a few gates at most);
    // where the edge's fitted `tail` (when there is one) expects the delay after it to count too little,
    // at it again while it has counted too few to be a point. None when there is no such reading; false
    // when it failed (the fault is taken).
    std::optional<bool> readPastDeepest(ScanEdge side, IBERT& bert, const TargetPlan& plan, double timeLeft,
                                        const EdgeTail* tail, std::optional<ScanEdge>& lastSide,
                                        int& lastDelay, Tally& tally);
    // The record's point tables, their counts and the chart's accepted points from `tally`.
    void writeTally(const Tally& tally);
    // What the target schedule may do with this run's instrument, and at what cost.
    TargetPlan targetPlan() const;
    // The time the refinement is expected to take after the scan, s, before the scan has a point: from the
    // eye the scan is expected to find.
    double plannedRefinementSeconds() const;
    // Says why the refinement ended: in the run's activity, and as its status, which the command line
    // shows.
    void endRefinement(const std::string& why);
    // Takes `fault` as what failed, unless a fault was taken already: the first one is the run's.
    void fail(const std::string& fault);
    // Takes a stop request as how the scan ended, unless it failed.
    bool takeStop();
    // Ends the scan after a failure the driver has shown; `fault` says what failed, for the log.
    void failureExit(const char* fault);
    // Shows a fault that ended the scan as "Error in Run Quindle" and keeps it for the log.
    void reportFault(const std::exception& e);

    ProgramState& m_state;
    BathtubChartModel& m_chart;
    KelvaneLibrary& m_kelvane;
    Messenger& m_messenger;
    Sleeper& m_sleeper;
    const Stopwatch& m_stopwatch;
    SessionEvents& m_events;
    ScanPlan plan() const;
    // Whether the driver gives no reading for an accumulation whose gate ran out of time.
    bool timedOutGateGivesNoReading() const;
    // Whether accumulations are decided early: the setup asks for it and the tester can read its counts
    // while it counts.
    bool decidesEarly() const;
    // The BER an accumulation decided early is proven below.
    double earlyDecisionFloor() const;
    // The counts behind a reading that did not fail (its kind, magnitude, noErrorsCounted and decidedEarly
    // set), and their interval; `accumulationSec` is how long its accumulation took, s, and `decided` the
    // counts it was decided early on.
    void countReading(ScanReading& reading, double accumulationSec,
                      const std::optional<AccumulationCounts>& decided) const;
    // Tells the page the scan has ended, when it was told an estimate.
    void clearEstimate();

    // The scan's time before the eye is measured, s, from the eye the same instrument showed in the last
    // run; none before that.
    std::optional<double> provisionalScanSeconds() const;

    // The eye the last run measured, and on which connection.
    struct LastEye {
        std::string connection;
        double rateHz;
        double eyeWidthPS;
        double bitPeriodPS;
    };
    std::optional<LastEye> m_lastEye;
    // How long the last run's preparation took, s: from the sync threshold to the first estimate.
    std::optional<double> m_lastPreparationSec;
    double m_heartbeatBER = 0;
    double m_runStartedSec = 0;
    double m_refinementSec = 0; // the refinement expected after the scan, s; 0 without a target
    std::optional<RunTimeEstimate> m_estimate;
    RunOutcome m_outcome;
    int m_progress = 0;
    int m_readings = 0;
};
