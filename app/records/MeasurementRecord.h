// SPDX-License-Identifier: MIT
// The measurement record: both point tables, the eye figures and the setup of one measurement.
#pragma once

#include "CheckedMath.h"
#include "SetupParameters.h"

#include <cstdint>
#include <string>

// Rows of each point table; a run stores at most 100, a file read back may hold all of them.
inline constexpr int kPointTableRows = 201;

// Data rates the drivers can work with: the delays are whole picoseconds in 16 bits, and the QX460's
// delay runs over one whole bit period; a bit period of a few picoseconds leaves no room to step.
inline constexpr double kLowestDataRateHz = 3.1e7;
inline constexpr double kHighestDataRateHz = 1e11;

// The lowest BER a reading can give: one error in the bits of the longest accumulation at the highest
// data rate (1e15), with a decade to spare.
inline constexpr double kLowestMeasurableBER = 1e-16;

struct MeasurementRecord {
    // Column 0: sampling delay in ps; column 1: measured BER; column 2: unused.
    double leftEdgePoints[kPointTableRows][3] = {};
    double rightEdgePoints[kPointTableRows][3] = {};
    int16_t leftPointCount = 0;  // valid rows of leftEdgePoints
    int16_t rightPointCount = 0; // valid rows of rightEdgePoints

    double Frequency = 0;     // data rate, Hz
    double bitPeriodPS = 0;   // 1e12 / Frequency, ps
    double EyeWidth = 0;      // ps
    double EyeCenter = 0;     // delay of the eye centre, ps
    double leftStartPS = 0;   // where the left edge scan starts, ps
    double rightStartPS = 0;  // where the right edge scan starts, ps
    double eyeCrossingPS = 0; // the delay that counts as 0 UI, ps
    int16_t minDelayPS = 0;   // instrument delay range, ps
    int16_t maxDelayPS = 0;
    std::string elapsedTime; // duration of the last run as text (single-byte)
    // Why the run that measured these points ended before its course (an instrument fault, an abandon);
    // empty when it ran its course or was stopped by the user.
    std::string runFault;

    SetupParameters setup;
};

// Sets the delay and BER of rows 0 to 199 of both point tables to 0; the last row, the unused column
// and the counts are left as they are.
inline void clearPointTables(MeasurementRecord& r) {
    for (int row = 0; row < kPointTableRows - 1; ++row) {
        r.leftEdgePoints[row][0] = r.leftEdgePoints[row][1] = 0;
        r.rightEdgePoints[row][0] = r.rightEdgePoints[row][1] = 0;
    }
}

// The bit period of a data rate, ps.
inline double bitPeriodOf(double frequencyHz) {
    return checked::mul(checked::div(1, frequencyHz), 1e12);
}

// The delay that counts as 0 UI: half a bit period before the middle of the two start delays.
inline double eyeCrossingOf(double leftStartPS, double rightStartPS, double bitPeriodPS) {
    return checked::div(checked::add(checked::sub(rightStartPS, bitPeriodPS), leftStartPS), 2);
}

// A delay of the record in unit intervals from its eye crossing.
inline double delayInUI(const MeasurementRecord& r, double delayPS) {
    return checked::div(checked::sub(delayPS, r.eyeCrossingPS), r.bitPeriodPS);
}

// The start delays of both edge scans from the eye centre and width, and the eye crossing, as the
// instrument's eye measurement and a log file read set them.
inline void deriveStartEdges(MeasurementRecord& r) {
    r.leftStartPS = checked::sub(r.EyeCenter, checked::mul(0.5, r.EyeWidth));
    r.rightStartPS = checked::add(r.EyeCenter, checked::mul(0.5, r.EyeWidth));
    r.eyeCrossingPS = eyeCrossingOf(r.leftStartPS, r.rightStartPS, r.bitPeriodPS);
}
