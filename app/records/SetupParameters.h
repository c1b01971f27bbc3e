// SPDX-License-Identifier: MIT
// Setup parameters of a measurement, as chosen on the setup page.
#pragma once

#include <cstdint>

struct SetupParameters {
    double upperBERLimit = 0;            // highest BER a stored point may have (plain ratio)
    double lowerBERLimit = 0;            // BER below which an edge scan ends (plain ratio)
    double extrapolationLimit = 0;       // BER at which eye opening and TJ are reported (plain ratio)
    int16_t extrapolationLimitIndex = 9; // position of extrapolationLimit in the limit lists
    int16_t errorsPerPoint = 0;          // errors that end one gated accumulation
    int16_t maxAccumTimeSec = 0;         // longest gated accumulation, s
    int16_t minPointsPerEdge = 0;        // points each edge needs before the fit runs
    int16_t stepSizePS = 0;              // delay step between points, ps
    bool manualStartEdges = false;       // start delays typed by hand instead of auto-aligned
    bool backToBackMode = false;         // keep points whose reading counted no errors
    // Accumulations that would be discarded end as soon as their counts prove the BER below a tenth of the
    // lower limit, where the tester can read its counts while it counts; false runs every one to its
    // errors or its time.
    bool decideEarly = true;
    // After the scan, measure on until the best estimate's 95 % TJ interval is no wider than +- this, ps;
    // 0 for the scan alone.
    double targetTJPS = 0;
    // With a target: the instrument time the whole run may take, s.
    double maxTimeSec = 1800;
    // How often an instrument operation that timed out is tried again (after clearing the instrument)
    // before the run fails; 0 ends the run at the first time-out.
    int16_t retries = 2;
};

// The lowest and highest entries of the setup page's lists: what a setup made there can hold, and what a
// log file may hold.
struct SetupRange {
    double low;
    double high;
};
inline constexpr SetupRange kUpperBERLimitRange{1e-6, 1e-1};
inline constexpr SetupRange kLowerBERLimitRange{1e-12, 1e-4};
inline constexpr SetupRange kErrorsPerPointRange{10, 1000};
inline constexpr SetupRange kMaxAccumTimeRange{1, 10000}; // s
inline constexpr SetupRange kMinPointsPerEdgeRange{2, 10};
inline constexpr SetupRange kStepSizeRange{1, 10};      // ps
inline constexpr SetupRange kTargetTJRange{0.01, 100};  // ps, the half width of the TJ interval asked for
inline constexpr SetupRange kMaxTimeRange{10, 1000000}; // s
inline constexpr SetupRange kRetriesRange{0, 10};
