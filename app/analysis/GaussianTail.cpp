// SPDX-License-Identifier: MIT
// The exact Gaussian tail and its inverse.
#include "GaussianTail.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310002;

// A starting point good to about 1e-9 relative: the rational approximations of the normal quantile by
// Acklam, for the lower tail; the upper tail's q is its negative.
double lowerQuantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01, -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double low = 0.02425;
    const auto tailRegion = [&](double t) {
        const double q = std::sqrt(-2 * std::log(t));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    };
    if (p < low)
        return tailRegion(p);
    if (p > 1 - low)
        return -tailRegion(1 - p);
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

} // namespace

double gaussianTail(double q) {
    return 0.5 * std::erfc(q / kSqrt2);
}

double gaussianTailInverse(double p) {
    if (!(p > 0 && p < 1))
        throw std::domain_error("Gaussian tail inverse of " + std::to_string(p) + ": outside 0 to 1");
    double q = -lowerQuantile(p);
    // The start is good to about 1e-9 relative; one Newton step on the logarithm of the tail, which stays
    // well scaled down to the smallest p, squares that error away.
    const double tail = gaussianTail(q);
    const double density = std::exp(-q * q / 2) / kSqrt2Pi;
    q += (std::log(tail) - std::log(p)) * tail / density;
    return q;
}
