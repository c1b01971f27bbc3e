// SPDX-License-Identifier: MIT
// Where to spend the next second of counting when a run measures until its TJ interval is narrow
// enough: the information each reading would carry about the edges' tails, and what it would take off
// the variance of TJ.
//
// Each edge is the best estimate's tail: BER(d) = density / 2 x Q(z), z = (d - mean) / sigma on the left
// edge and (mean - d) / sigma on the right, with Q the Gaussian tail. A reading at d that compares n bits
// counts Poisson errors of mean n BER(d): its Fisher information about (mean, sigma, density) is
// n grad BER grad BER^T / BER. TJ at the extrapolation limit L is the bit period less the distance
// between the delays where each edge reaches L; its variance by the delta method is g^T J^-1 g per edge,
// J the information the edge's readings carry and g the gradient of TJ.
#pragma once

#include "ScanReading.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

struct EdgeTail {
    ScanEdge side = ScanEdge::Left;
    double meanPS = 0;
    double sigmaPS = 0;
    double density = 0;

    double ber(double delayPS) const;
    // The gradient of ber(delayPS) in (mean, sigma, density).
    std::array<double, 3> gradient(double delayPS) const;
    // Where the edge reaches `ber`, ps.
    double delayAt(double ber) const;
};

using TailInformation = std::array<double, 9>; // a symmetric 3 x 3 matrix, row by row

// What the scheduler may do, and what each step costs the instrument.
struct TargetPlan {
    double rateHz = 0;
    double heartbeatSec = 0;
    double extrapolationBER = 1e-12;
    double settleSec = 0.5;   // setting a delay and reading its delta BER
    double gateExtraSec = 1;  // a gate is read a poll after its time
    double gateErrorCap = 0;  // errors at which a gate closes by itself
    double shallowestBER = 0; // readings above this are rejected (the upper limit)
    // A delay's counts take part in the fit only once it has counted errors: a reading there is planned
    // only when the delay is expected to have this many after it.
    double fewestErrors = 10;
    std::vector<int> gateSecs; // the accumulation times offered, s
};

// One reading the scheduler asks for: at `delayPS` of `side`, a delta BER (when the delay is not the one
// set already), then an accumulation of `gateSec` seconds, none for 0.
struct PlannedReading {
    ScanEdge side = ScanEdge::Left;
    int delayPS = 0;
    int gateSec = 0;
    bool setsDelay = true;   // the delay is set, and its delta BER read, first
    double seconds = 0;      // the instrument time it is expected to take
    double varianceDrop = 0; // ps^2 off the variance of TJ
};

class TargetSchedule {
public:
    // The tails of both edges and the delays each may be read at (whole ps, from the edge's start towards
    // the eye centre).
    TargetSchedule(const TargetPlan& plan, const EdgeTail& left, const EdgeTail& right,
                   std::vector<int> leftDelays, std::vector<int> rightDelays);

    // Counts already made: `bits` compared at `delayPS` of `side`.
    void addBits(ScanEdge side, double delayPS, double bits);
    // The variance of TJ (ps^2) the counts so far give; infinite while an edge's information is singular.
    double tjVariance() const;
    // The reading that takes the most off the variance per second of instrument time, after the delay
    // `currentDelayPS` of `currentSide` was set last; none when no reading helps. Where readings would
    // bring the variance to `enough` (ps^2) or below, the shortest of them when it is shorter.
    std::optional<PlannedReading> next(std::optional<ScanEdge> currentSide, int currentDelayPS,
                                       double enough = 0) const;
    // Takes a planned reading's expected counts as made.
    void take(const PlannedReading& reading);
    // The instrument time the scheduler expects to need until 1.96 sigma of TJ is at most `halfWidthPS`,
    // following its own choices; `limitSec` at most.
    double secondsTo(double halfWidthPS, double limitSec, std::optional<ScanEdge> side, int delayPS) const;

private:
    struct Edge {
        EdgeTail tail;
        std::vector<int> delays;
        TailInformation information{};
        std::array<double, 3> tjGradient{};
        std::map<int, double> bits; // compared at each delay so far
        // The tail's BER and its gradient at each of `delays`, which the schedule weighs again and again.
        std::vector<double> bers;
        std::vector<std::array<double, 3>> gradients;
    };
    const Edge& edge(ScanEdge side) const { return side == ScanEdge::Left ? m_left : m_right; }
    Edge& edge(ScanEdge side) { return side == ScanEdge::Left ? m_left : m_right; }
    // The bits a reading compares where the edge's BER is `ber`.
    double bitsOf(double ber, int gateSec, bool settles) const;
    double secondsOf(int gateSec, bool settles) const;

    TargetPlan m_plan;
    Edge m_left{}, m_right{};
};

// The inverse of a symmetric 3 x 3 matrix; none when it is singular.
std::optional<TailInformation> inverse(const TailInformation& m);
