// SPDX-License-Identifier: MIT
// Random counts as a reading's counting noise draws them.
#include "CountDraw.h"

#include <algorithm>
#include <cmath>

PoissonDraw::PoissonDraw(double mean) : m_mean(mean), m_expMinusMean(std::exp(-mean)) {
    if (mean > kHugeMean)
        m_huge.emplace(mean, std::sqrt(mean));
    else if (mean > kLargeMean)
        m_large.emplace(mean);
}

double PoissonDraw::operator()(std::mt19937_64& random) {
    if (m_huge)
        return std::max(0.0, std::round((*m_huge)(random)));
    if (m_large)
        return static_cast<double>((*m_large)(random));
    const double u = static_cast<double>(random() >> 11) * 0x1.0p-53;
    long long k = 0;
    double p = m_expMinusMean;
    double cumulative = p;
    while (u > cumulative && p > 0) {
        ++k;
        p *= m_mean / static_cast<double>(k);
        cumulative += p;
    }
    return static_cast<double>(k);
}
