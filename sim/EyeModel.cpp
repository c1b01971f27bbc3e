// SPDX-License-Identifier: MIT
// The physics of a data eye.
#include "EyeModel.h"

#include <algorithm>
#include <cmath>

namespace {

double gaussianTail(double x) {
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

} // namespace

double EyeModel::berAt(double delayPS) const {
    const double ui = bitPeriodPS();
    // Position within the bit, measured from the crossing left of it.
    double u = std::fmod(delayPS - (m_p.eyeCenterPS - ui / 2), ui);
    if (u < 0)
        u += ui;
    const double sigma = m_p.rjSigmaPS;
    const double half = m_p.djPS / 2;
    // A crossing is two Gaussians of equal weight, DJ apart; an error needs the transition to land past
    // the sampling instant.
    const auto wrongSide = [&](double distance) {
        if (sigma <= 0)
            return 0.5 * ((distance < half ? 1.0 : 0.0) + (distance < -half ? 1.0 : 0.0));
        return 0.5 * (gaussianTail((distance - half) / sigma) + gaussianTail((distance + half) / sigma));
    };
    return std::min(0.5, m_p.transitionDensity * (wrongSide(u) + wrongSide(ui - u)));
}

double EyeModel::halfWidthAt(double threshold) const {
    double inside = 0;
    double outside = bitPeriodPS() / 2;
    if (berAt(m_p.eyeCenterPS) >= threshold)
        return 0;
    for (int i = 0; i < 100; ++i) {
        const double mid = (inside + outside) / 2;
        (berAt(m_p.eyeCenterPS + mid) < threshold ? inside : outside) = mid;
    }
    return inside;
}
