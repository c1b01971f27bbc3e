// SPDX-License-Identifier: MIT
// One measured point of a bathtub scan, as the scan took and judged it.
#pragma once

#include "CountInterval.h"

#include <cstdint>

enum class ScanEdge { Left, Right };

enum class ReadingKind {
    Delta,       // the instrument's delta BER over one heartbeat
    Accumulated, // one error-gated accumulation, where the delta BER was below what a heartbeat resolves
};

enum class ReadingVerdict {
    Accepted,   // drawn as measured and stored (while the table has room)
    Rejected,   // drawn as rejected: above the upper limit, or no error counted outside back-to-back mode
    BelowFloor, // below a tenth of the lower limit: neither drawn nor stored
    Failed,     // the driver's failure value: drawn as rejected, and the edge ends
};

struct ScanReading {
    ScanEdge edge = ScanEdge::Left;
    int index = 0;                 // point number within the edge, from 0
    int16_t delayPS = 0;           // the delay on the scan's continuous axis, ps
    int16_t instrumentDelayPS = 0; // the delay sent to the instrument, within its range, ps
    double ui = 0;                 // the delay in unit intervals from the eye crossing
    double ber = 0;                // the reading's magnitude (plain ratio); 1 for a failed reading
    ReadingKind kind = ReadingKind::Delta;
    ReadingVerdict verdict = ReadingVerdict::Accepted;
    bool noErrorsCounted = false; // the driver reported an upper bound: no error was counted
    bool decidedEarly = false;    // its accumulation stopped once its counts proved it below the floor
    bool stored = false;          // it went into the record's point table
    double seconds = 0;           // instrument time the reading took, s
    // The counts behind the reading: the errors counted (0 for none) and the bits compared; none (both 0)
    // for a failed reading. A gated reading is an accumulation that its error count ended, its errors
    // fixed and its bits random; in any other the bits were fixed (one heartbeat, or the whole time an
    // accumulation had).
    double errors = 0;
    double bits = 0;
    bool gated = false;
    BerInterval interval; // the exact 95 % interval of its BER from those counts
};

const char* edgeName(ScanEdge edge);
const char* kindName(ReadingKind kind);
const char* verdictName(ReadingVerdict verdict);
