// SPDX-License-Identifier: MIT
// The truth of a simulated eye, from the bench's own convolution of its DJ shape with the Gaussian: the
// eye opening and TJ at a BER, the Gaussian tail that touches each edge at a BER, and the points and
// counts a scan of an eye's walls stores.
#pragma once

#include "BathtubFit.h"
#include "EyeModel.h"
#include "FitIntervals.h"
#include "GaussianTail.h"
#include "MeasurementRecord.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace eye_truth {

// The eye opening at `ber`, ps.
inline double eyeOpeningPS(const EyeModel& eye, double ber) {
    return eye.eyeWidthAt(ber);
}

// TJ at `ber`: the bit period less the eye opening, ps.
inline double totalJitterPS(const EyeModel& eye, double ber) {
    return eye.bitPeriodPS() - eyeOpeningPS(eye, ber);
}

// A Gaussian edge as the fits model it: BER = density / 2 x tail(|delay - mean| / sigma).
struct EdgeTail {
    double meanPS = 0;
    double sigmaPS = 0;
    double density = 0;
};

// The Gaussian edge that meets one edge of `eye` (side -1 left, +1 right) where its own BER is `ber`
// with the same value, slope and curvature in Q-space. For a dual-Dirac eye that is the outer Dirac
// line's Gaussian at the edge's density; for other shapes it is the straight line a fit of the edge's
// points near that BER tends to.
inline EdgeTail edgeTailAt(const EyeModel& eye, int side, double ber) {
    const double ui = eye.bitPeriodPS();
    const double edgeDensity = side < 0 ? eye.leftDensity() : eye.rightDensity();
    const double sigma = eye.parameters().rjSigmaPS;
    // Distance from the crossing at which the edge's BER is `ber`.
    double near = -ui / 2, far = ui / 2;
    for (int i = 0; i < 200; ++i) {
        const double mid = (near + far) / 2;
        (edgeDensity * eye.crossingTail(mid) > ber ? near : far) = mid;
    }
    const double u0 = (near + far) / 2;
    const double h = 0.2 * sigma;
    const auto q = [&](double u, double density) {
        return gaussianTailInverse(std::min(0.999999, 2 * edgeDensity * eye.crossingTail(u) / density));
    };
    const auto curvature = [&](double density) {
        return q(u0 + h, density) - 2 * q(u0, density) + q(u0 - h, density);
    };
    // The curvature falls with the density; the density where it vanishes makes the line.
    double low = 0.01, high = 1.0;
    if (curvature(low) * curvature(high) < 0)
        for (int i = 0; i < 100; ++i) {
            const double mid = (low + high) / 2;
            (curvature(mid) * curvature(low) > 0 ? low : high) = mid;
        }
    else
        low = high = std::fabs(curvature(low)) < std::fabs(curvature(high)) ? low : high;
    EdgeTail tail;
    tail.density = (low + high) / 2;
    const double slope = (q(u0 + h, tail.density) - q(u0 - h, tail.density)) / (2 * h);
    tail.sigmaPS = 1 / slope;
    const double meanDistance = u0 - q(u0, tail.density) * tail.sigmaPS; // from the crossing, ps
    const double crossing = eye.parameters().eyeCenterPS + side * ui / 2;
    tail.meanPS = crossing - side * meanDistance;
    return tail;
}

// How a scan counts the reading at a point whose BER is `ber`: the errors and the bits they were counted
// in, the reading being their ratio.
using Counting = std::function<ReadingCounts(double ber)>;

// `errors` errors in the bits they take at the point's own BER: a reading of that BER itself.
inline Counting exactCounts(double errors, bool gated = false) {
    return [errors, gated](double ber) { return ReadingCounts{errors, errors / ber, gated}; };
}

// The errors of the bits in which `meanErrors(ber)` are expected, drawn (Poisson) from `random`; a reading
// that counted none is stored as one error, as a scan stores its bound.
template <class MeanErrors> Counting poissonCounts(MeanErrors meanErrors, std::mt19937_64& random) {
    return [meanErrors, &random](double ber) {
        const double mean = meanErrors(ber);
        const auto drawn = static_cast<double>(std::poisson_distribution<long>(mean)(random));
        return ReadingCounts{std::max(1.0, drawn), mean / ber, false};
    };
}

// The BERs a scan stores on each wall, from `upperBER` down to `lowerBER`, at most `pointsPerEdge` an edge.
struct ScanLimits {
    double upperBER = 1e-3;
    double lowerBER = 1e-8;
    int pointsPerEdge = kPointTableRows;
};

struct EyeScan {
    MeasurementRecord record;
    ErrorCounts counts; // known when the points were counted
};

// A scan at whole-picosecond steps of an eye centred at 0 ps whose BER at a delay (ps) is `berAt`: on
// each wall from the bit period's edge inwards, the points within the limits, each read as `count` counts
// it, or at its exact BER without `count`. The record's setup has the limits, an extrapolation to 1e-12,
// 1 ps steps and at least 4 points an edge, and its eye geometry is derived.
inline EyeScan scanEye(const std::function<double(double)>& berAt, double rateHz,
                       const ScanLimits& limits = {}, const Counting& count = {}) {
    EyeScan scan;
    MeasurementRecord& r = scan.record;
    const double ui = 1e12 / rateHz;
    r.Frequency = rateHz;
    r.EyeWidth = ui / 2;
    r.EyeCenter = 0;
    r.setup.upperBERLimit = limits.upperBER;
    r.setup.lowerBERLimit = limits.lowerBER;
    r.setup.extrapolationLimit = 1e-12;
    r.setup.minPointsPerEdge = 4;
    r.setup.stepSizePS = 1;
    scan.counts.known = static_cast<bool>(count);
    const auto take = [&](double d, double(&table)[kPointTableRows][3], int16_t& n,
                          std::array<ReadingCounts, kPointTableRows>& counts) {
        const double b = berAt(d);
        if (!(b <= limits.upperBER && b >= limits.lowerBER) || n >= limits.pointsPerEdge)
            return;
        table[n][0] = d;
        table[n][1] = b;
        if (count) {
            const ReadingCounts c = count(b);
            counts[static_cast<size_t>(n)] = c;
            table[n][1] = c.errors / c.bits;
        }
        ++n;
    };
    for (double d = std::ceil(-ui / 2); d < 0; ++d)
        take(d, r.leftEdgePoints, r.leftPointCount, scan.counts.left);
    for (double d = std::floor(ui / 2); d > 0; --d)
        take(d, r.rightEdgePoints, r.rightPointCount, scan.counts.right);
    deriveEyeGeometry(r);
    return scan;
}

// The same of a simulated eye at its data rate.
inline EyeScan scanEye(const EyeModel& eye, const ScanLimits& limits = {}, const Counting& count = {}) {
    return scanEye([&eye](double d) { return eye.berAt(d); }, eye.parameters().dataRateHz, limits, count);
}

} // namespace eye_truth
