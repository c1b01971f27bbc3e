// SPDX-License-Identifier: MIT
// The physics of a data eye.
#include "EyeModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double gaussianTail(double x) {
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

// Adaptive Simpson over [a, b] of a positive integrand whose values at the ends and middle are given.
// The tails of a convolved edge are dominated by a narrow stretch at one end of the DJ, which the
// bisection finds however far out the sampling instant is.
// `budget` bounds the evaluations of one integral: where the tolerance falls below what rounding allows
// (a step of a width near the random jitter, far out in the tail) the halving would otherwise go on for
// 2^depth panels.
template <typename F>
double simpson(const F& f, double a, double b, double fa, double fm, double fb, double whole,
               double tolerance, int depth, long& budget) {
    const double m = (a + b) / 2;
    const double lm = f((a + m) / 2);
    const double rm = f((m + b) / 2);
    budget -= 2;
    const double left = (m - a) / 6 * (fa + 4 * lm + fm);
    const double right = (b - m) / 6 * (fm + 4 * rm + fb);
    if (depth <= 0 || budget <= 0 || std::fabs(left + right - whole) <= 15 * tolerance)
        return left + right + (left + right - whole) / 15;
    return simpson(f, a, m, fa, lm, fm, left, tolerance / 2, depth - 1, budget) +
           simpson(f, m, b, fm, rm, fb, right, tolerance / 2, depth - 1, budget);
}

// The mean of f over [a, b], to about `relative` of itself: the coarse panels first give the scale.
template <typename F> double meanOver(const F& f, double a, double b, double relative) {
    constexpr int kPanels = 16;
    const double width = (b - a) / kPanels;
    double coarse[kPanels] = {};
    double total = 0;
    double ends[kPanels + 1];
    double mids[kPanels];
    for (int i = 0; i <= kPanels; ++i)
        ends[i] = f(a + i * width);
    for (int i = 0; i < kPanels; ++i) {
        mids[i] = f(a + (i + 0.5) * width);
        coarse[i] = width / 6 * (ends[i] + 4 * mids[i] + ends[i + 1]);
        total += coarse[i];
    }
    if (!(total > 0))
        return 0;
    double sum = 0;
    long budget = 200000;
    for (int i = 0; i < kPanels; ++i)
        sum += simpson(f, a + i * width, a + (i + 1) * width, ends[i], mids[i], ends[i + 1], coarse[i],
                       relative * total / kPanels, 40, budget);
    return sum / (b - a);
}

constexpr double kRelativeAccuracy = 1e-11;

} // namespace

double EyeModel::crossingTail(double distance) const {
    const double sigma = m_p.rjSigmaPS;
    const double half = m_p.djPS / 2;
    switch (m_p.djShape) {
    case DjShape::DualDirac:
        break;
    case DjShape::Sine:
        if (half > 0) {
            // The offset of a sinusoid at a uniformly random phase: half x sin(phase).
            if (sigma <= 0)
                return distance >= half
                           ? 0.0
                           : (distance <= -half ? 1.0 : 0.5 - std::asin(distance / half) / std::numbers::pi);
            return meanOver(
                [&](double phase) { return gaussianTail((distance - half * std::sin(phase)) / sigma); },
                -std::numbers::pi / 2, std::numbers::pi / 2, kRelativeAccuracy);
        }
        break;
    case DjShape::Uniform:
        if (half > 0) {
            if (sigma <= 0)
                return std::clamp((half - distance) / (2 * half), 0.0, 1.0);
            return meanOver([&](double offset) { return gaussianTail((distance - offset) / sigma); }, -half,
                            half, kRelativeAccuracy);
        }
        break;
    }
    // Two Gaussians of equal weight, DJ apart.
    if (sigma <= 0)
        return 0.5 * ((distance < half ? 1.0 : 0.0) + (distance < -half ? 1.0 : 0.0));
    return 0.5 * (gaussianTail((distance - half) / sigma) + gaussianTail((distance + half) / sigma));
}

double EyeModel::berAt(double delayPS) const {
    const double ui = bitPeriodPS();
    // Position within the bit, measured from the crossing left of it.
    double u = std::fmod(delayPS - (m_p.eyeCenterPS - ui / 2), ui);
    if (u < 0)
        u += ui;
    // An error needs the transition to land past the sampling instant.
    const double left = leftDensity();
    const double right = rightDensity();
    if (left == right)
        return std::min(0.5, left * (crossingTail(u) + crossingTail(ui - u)));
    return std::min(0.5, left * crossingTail(u) + right * crossingTail(ui - u));
}

double EyeModel::edgeDistanceAt(double threshold, int side) const {
    double inside = 0;
    double outside = bitPeriodPS() / 2;
    if (berAt(m_p.eyeCenterPS) >= threshold)
        return 0;
    for (int i = 0; i < 100; ++i) {
        const double mid = (inside + outside) / 2;
        (berAt(m_p.eyeCenterPS + side * mid) < threshold ? inside : outside) = mid;
    }
    return inside;
}

double EyeModel::eyeWidthAt(double threshold) const {
    if (leftDensity() == rightDensity()) // a symmetric eye
        return 2 * halfWidthAt(threshold);
    return edgeDistanceAt(threshold, -1) + edgeDistanceAt(threshold, +1);
}
