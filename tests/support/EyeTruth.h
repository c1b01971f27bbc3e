// SPDX-License-Identifier: MIT
// The truth of a simulated eye, from the bench's own convolution of its DJ shape with the Gaussian: the
// eye opening and TJ at a BER, and the Gaussian tail that touches each edge at a BER.
#pragma once

#include "EyeModel.h"
#include "GaussianTail.h"

#include <algorithm>
#include <cmath>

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

} // namespace eye_truth
