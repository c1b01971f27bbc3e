// SPDX-License-Identifier: MIT
// Random counts as a reading's counting noise draws them: the errors of a fixed number of bits (Poisson)
// and the bits a fixed number of errors takes (Gamma).
#pragma once

#include <optional>
#include <random>

// Poisson draws for one mean, bounded in time for any mean. A small mean is drawn by inversion from one
// uniform number, the many accumulated readings of a scan being that cheap; a large one by the library's
// rejection method; a huge one, where the library's integer count would overflow and its draw never
// return, by the normal law the Poisson law approaches, rounded and kept at zero or above.
class PoissonDraw {
public:
    explicit PoissonDraw(double mean);
    // One count, a whole number of 0 or more.
    double operator()(std::mt19937_64& random);
    double mean() const { return m_mean; }

private:
    static constexpr double kLargeMean = 30;
    static constexpr double kHugeMean = 1e9;
    double m_mean;
    double m_expMinusMean;
    std::optional<std::poisson_distribution<long long>> m_large;
    std::optional<std::normal_distribution<double>> m_huge;
};

// Draws of the Gamma law of shape `shape` (> 0) and scale 1: the time, in units of the mean time between
// errors, until the shape-th error of a Poisson stream.
class GammaDraw {
public:
    explicit GammaDraw(double shape) : m_gamma(shape, 1) {}
    double operator()(std::mt19937_64& random) { return m_gamma(random); }

private:
    std::gamma_distribution<double> m_gamma;
};
