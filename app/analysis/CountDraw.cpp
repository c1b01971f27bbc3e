// SPDX-License-Identifier: MIT
// Counting noise at the midpoints of equal slices of probability.
#include "CountDraw.h"

#include "CountInterval.h"
#include "GaussianTail.h"
#include "LogGamma.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHugeMean = 1e9;

double slice(int m, int n) {
    return (m + 0.5) / n;
}

} // namespace

std::vector<double> poissonQuantiles(double mean, int n) {
    std::vector<double> q;
    q.reserve(static_cast<size_t>(std::max(n, 0)));
    if (mean > kHugeMean) {
        for (int m = 0; m < n; ++m)
            q.push_back(std::max(0.0, std::round(mean - std::sqrt(mean) * gaussianTailInverse(slice(m, n)))));
        return q;
    }
    // One sweep up the law from far below the mean, where what lies below is beyond a double's reach.
    const double spread = std::sqrt(mean);
    const double first = std::max(0.0, std::floor(mean - 12 * spread - 12));
    double x = first;
    double p = std::exp(x * std::log(mean) - mean - logGamma(x + 1));
    double cumulative = p;
    const double last = mean + 40 * spread + 100;
    for (int m = 0; m < n; ++m) {
        while (slice(m, n) > cumulative && x < last) {
            ++x;
            p *= mean / x;
            cumulative += p;
        }
        q.push_back(x);
    }
    return q;
}

std::vector<double> gammaQuantiles(double shape, int n) {
    std::vector<double> q;
    q.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int m = 0; m < n; ++m)
        q.push_back(gammaQuantile(slice(m, n), shape));
    return q;
}
