// SPDX-License-Identifier: MIT
// 95 % intervals for the jitter figures by a parametric bootstrap through the same fit: each point's BER
// came from some number of counted errors in some number of bits; drawing the reading again as it was
// taken and refitting many times shows how far the figures move with counting noise alone.
#pragma once

#include "FitMethod.h"
#include "FitResults.h"
#include "KelvaneLibrary.h"
#include "MeasurementRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How one stored point was measured: the errors counted and the bits compared. A gated reading is an
// accumulation that ended at its error count: its errors were fixed and its bits random; any other
// reading (a delta over one heartbeat, an accumulation cut short by its time) counted errors in fixed bits.
struct ReadingCounts {
    double errors = 0;
    double bits = 0;
    bool gated = false;
};

// The counts of each stored point, beside the record's point tables.
struct ErrorCounts {
    std::array<ReadingCounts, kPointTableRows> left{};
    std::array<ReadingCounts, kPointTableRows> right{};
    bool known =
        false; // taken by a run in this session; otherwise a file's points, whose counts are not stored
};

struct Interval {
    double low = 0;
    double high = 0;
};

struct FitIntervals {
    bool available = false;
    std::string reason;        // why there is no interval, when there is none
    bool conservative = false; // from the least counts a file's points can have had
    Interval totalJitterPS;
    Interval deterministicJitterPS;
    Interval randomJitterSigmaPS;
    Interval eyeOpeningPS;
    // The density-fitted fit's transition density, the mean of its two edges'; only with that fit.
    bool hasDensity = false;
    Interval transitionDensity;
    int resamples = 0;
    int failed = 0; // resamples without figures: no intersect, or a regression that failed
};

// More than 5 % of the resamples without figures: the interval is left unknown.
bool tooManyFailed(int failed, int resamples);

// The shortest and longest delta-BER heartbeats an instrument that could have measured a record has, s.
struct HeartbeatRange {
    double shortestSec = 0;
    double longestSec = 0;
};

// The fewest errors each point of a record read from a file can have been measured with, given how a
// scan chooses its reading: a delta BER over one heartbeat where that resolves the BER, otherwise an
// accumulation of errorsPerPoint errors (fewer when it ran out of time), gated where no heartbeat resolves
// the BER and the time allowed that many. Never below 1. The file does not say which instrument measured
// it, so the heartbeats of every model that could have bound it.
ErrorCounts leastErrorCounts(const MeasurementRecord& record, const HeartbeatRange& heartbeats,
                             KelvaneLibrary& kelvane);

// The figures of `resamples` resamples of a record already fitted, each point's BER drawn again as it
// was measured (see ReadingCounts), from a fixed seed; a resample without figures is only counted.
struct BootstrapFigures {
    std::vector<double> tj, dj, rj, eye; // TJ, DJ, RJ sigma and eye opening, ps
    std::vector<double> density;         // the mean of the edges' densities, density-fitted fit only
    int failed = 0;
    std::optional<FitResults> base; // the figures of the points as they are, where they give any
};
BootstrapFigures bootstrapFigures(const MeasurementRecord& record, const ErrorCounts& counts,
                                  const FitMethod& method, KelvaneLibrary& kelvane, int resamples,
                                  uint64_t seed);

// The intervals for a record already fitted (its bit period and eye crossing set), with `resamples`
// resamples from a fixed seed, so that the same data always gives the same interval. None when more than
// 5 % of the resamples give no figures.
FitIntervals bootstrapIntervals(const MeasurementRecord& record, const ErrorCounts& counts,
                                const FitMethod& method, KelvaneLibrary& kelvane, int resamples = 1000,
                                uint64_t seed = 20261208);
