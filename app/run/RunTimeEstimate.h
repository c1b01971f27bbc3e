// SPDX-License-Identifier: MIT
// How long a bathtub scan will take: once before the first point from the setup and the eye alone, then
// after every point from the BER trend of the edge being measured.
//
// A point costs the instrument's fixed wait for a delta reading and, where the delta BER is below what
// one heartbeat resolves, an error-gated accumulation: errors / (BER x rate) seconds, at least one
// heartbeat and at most the maximum accumulation time, plus the wait for the gate's poll. The edge is
// taken as Gaussian: its BER tail quantile grows by the same amount each step. The scan of an edge ends
// at the first point below the lower limit, at an accumulation that counted no error, at the eye centre
// or at the point limit; the remaining points are weighed by the chance that the edge gets that far. The
// other edge is the first one mirrored.
#pragma once

#include "ScanReading.h"

#include <optional>
#include <string>
#include <vector>

// What the scan is set to do and what it knows of the eye when the first point is about to be measured.
struct ScanPlan {
    double rateHz = 0;       // data rate
    double heartbeatSec = 0; // the instrument's delta-BER refresh period
    double heartbeatBER = 0; // a delta BER below this is accumulated instead
    int errorsPerPoint = 0;
    int maxAccumTimeSec = 0;
    int stepPS = 0;
    double upperBER = 0;
    double lowerBER = 0;
    double eyeWidthPS = 0; // between the start edges, as the instrument measured it at the upper limit
    double bitPeriodPS = 0;
    double eyeCenterPS = 0;        // where both edges stop
    bool nudgesStartEdges = false; // the start edges are searched for (not typed)
    int pointsPerEdge = 0;         // the most points one edge measures
    double betweenEdgesSec = 0;    // the scan's wait between the edges
    bool timeOutEndsEdge = false;  // the tester reports a gate that ran out of time as a failed reading
    // An accumulation stops at the first poll whose counts prove its BER below this; 0 for none.
    double decidedBelowBER = 0;
};

class RunTimeEstimate {
public:
    // A delta reading (setting the delay and letting it settle) as the estimate takes it until the run
    // has shown its own; and how often the drivers read whether an accumulation's gate has closed.
    static constexpr double kDeltaReadingSec = 0.5;
    static constexpr double kGatePollSec = 1;

    explicit RunTimeEstimate(const ScanPlan& plan);

    // The whole scan, in seconds, from the first point on: the time expected, or where the scan's outcomes
    // lie so far apart that no time is within a factor of two of them all, the time nearest it that is
    // within a factor of two of the likeliest of them.
    double beforeFirstPoint() const;
    // The time expected, s: every way the scan can go weighed by its chance.
    double expectedBeforeFirstPoint() const { return m_expectedScanSec; }
    // Takes one measured point into the trend and the fixed waits.
    void add(const ScanReading& reading);
    // The seconds left after the last point added.
    double secondsLeft() const;

    // The standard deviation (ps) the estimate before the first point takes the edges to have.
    double assumedSigmaPS() const { return m_assumedSigmaPS; }

private:
    struct Trend {
        double q;     // tail quantile of the BER at the point
        double slope; // its growth per point
    };
    Trend trendAt(const std::vector<ScanReading>& points, size_t at) const;
    // The chance that an edge goes on after a point whose BER is `ber`.
    double continuation(double ber) const;
    void firstEdgeEnded();
    // Expected seconds of the points after a reading at tail quantile `q` on an edge, each `slope`
    // further in quantile, at most `points` of them.
    double edgeRemainder(double q, double slope, int points) const;
    // The times those points can take, s, each with its chance: the edge ends after each of them by the
    // chance that it does not go on, or after the last.
    struct Outcome {
        double seconds;
        double chance;
    };
    std::vector<Outcome> edgeOutcomes(double q, double slope, int points) const;
    // The time shown before the first point: `expected` (s), or the nearest time within a factor of two
    // of the likeliest outcomes of the scan.
    double plannedScanSeconds(double expected, double slope, int points) const;
    double pointSeconds(double ber) const;
    // An accumulation at `ber`, from starting its gate to seeing it closed or timed out.
    double gateSeconds(double ber, bool noErrorsCounted) const;
    // When an accumulation at `ber` is decided early, s from opening its gate; infinite when it is not.
    double decidedSeconds(double ber) const;
    double deltaSeconds() const;
    double gateExtraSeconds() const;
    // The second edge's seconds left after `last`, as the first edge took them from the same BER on;
    // none where the first edge did not reach that deep.
    std::optional<double> mirroredRemainder(const ScanReading& last) const;
    // `points` as a count of an edge's points: `fewest` for none, NaN included, the point limit at most.
    int pointsWithin(double points, int fewest) const;
    // Points of an edge from the one at `delayPS` to the eye centre, that one excluded.
    int pointsAfter(const ScanReading& reading) const;

    ScanPlan m_plan;
    double m_assumedSigmaPS = 0;
    double m_upperQuantile = 0;
    // The scan as planned before its first point, the fixed waits included: expected, and shown.
    double m_expectedScanSec = 0;
    double m_plannedScanSec = 0;
    std::vector<ScanReading> m_edge; // the points of the edge being measured
    std::vector<ScanReading> m_firstEdgePoints;
    bool m_firstEdge = true;
    // Once the first edge has ended, its time as the second edge is expected to take it: its first
    // m_mirrorPoints points as measured, then m_mirrorTailSec.
    double m_mirroredEdgeSec = 0;
    size_t m_mirrorPoints = 0;
    double m_mirrorTailSec = 0;
    bool m_edgeEnded = false;
    // Seen so far: delta readings' time and count; accumulations' time beyond their gate, and count.
    double m_deltaSec = 0;
    int m_deltaCount = 0;
    double m_gateExtraSec = 0;
    int m_gateCount = 0;
};

// The estimate as the run shows it: "the run takes about M:SS" before the first point, "about M:SS left"
// after it; H:MM:SS from an hour up, and "more than 100 hours" from there.
std::string timeLeftText(double seconds, bool beforeFirstPoint);

// The time left between points, s: the estimate `estimateSec` made at `estimatedAtSec`, less the run
// time passed since then until `nowSec` (both on the run's stopwatch, s), and never below 0. A long
// accumulation counts down instead of standing still.
double countedDownTimeLeft(double estimateSec, double estimatedAtSec, double nowSec);
