// SPDX-License-Identifier: MIT
// Kelvane: stateless numeric routines for BER statistics and straight-line fits.
#include "Kelvane.h"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

// Pi to ten decimals: every stored figure and golden value was computed with it, to the last digit.
constexpr double kPiTenDecimals = 3.1415926535;
// Returned by LinearInterpolateX when the line is too flat or its slope is undefined.
constexpr double kNoIntersection = -99999.0;
// The gap between 1 and the next double; any slope smaller than this in size counts as flat.
constexpr double kFlatSlope = 2.220446049250313e-16; // 2^-52

double square(double v) {
    return std::pow(v, 2);
}

// exp(-z^2/2) / (sqrt(2 pi) z): the first-order Gaussian tail probability at z standard deviations.
double tail(double z) {
    return std::exp(-square(z) / 2) / (std::sqrt(2 * kPiTenDecimals) * z);
}

bool zeroOrNaN(double v) {
    // Either a zero or a NaN denominator stops a fit: zero comes from all-equal coordinates, NaN
    // from non-finite input.
    return v == 0.0 || std::isnan(v);
}

// Truncates toward zero like a 32-bit conversion of the processor: values outside the range (and NaN)
// give the smallest 32-bit integer.
int32_t truncateToInt32(double v) {
    // The open bounds admit every value that truncates into range: -2147483648.9 gives
    // -2147483648, while 2147483648 and NaN fail the test.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

} // namespace

extern "C" {

int32_t nKelvane = 0;

double MinBERPerHeartbeat(int32_t errors, double rate, double time) {
    // The number of bits sent in `time` seconds.
    const double p = rate * time;
    if (!(p > 0))
        return 0.0;
    // Truncating toward zero rounds the exponent up: 3 errors in 1e10 bits give log10 of -9.52,
    // hence -9 and 1e-9. With 0 errors, log10 is minus infinity, which becomes the smallest int32
    // and a result of 0.
    const double v = std::log10(errors / p);
    return std::pow(10.0, truncateToInt32(v));
}

double InverseERF(double ber) {
    const double l = std::log10(ber);
    // A quadratic in log10(ber): for 1e-12 it gives 1.192 + 8.0172 - 2.3328 = 6.8764.
    return 1.192 - 0.6681 * l - 0.0162 * square(l);
}

double SummationFunctions(const RegressionPoint* points, int32_t n, uint32_t kind) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const RegressionPoint& p = points[i];
        // An unknown kind adds nothing, so the sum stays 0.
        switch (kind) {
        case 0:
            sum += p.x;
            break;
        case 1:
            sum += p.y;
            break;
        case 2:
            sum += p.x * p.y;
            break;
        case 3:
            sum += square(p.x);
            break;
        case 4:
            sum += square(p.y);
            break;
        default:
            break;
        }
    }
    return sum;
}

bool LinearRegression(int32_t n, double* intercept, double* slope, double* r2,
                      const RegressionPoint* points) {
    // With no points it fails before any output is written.
    if (n <= 0)
        return false;
    const double sx = SummationFunctions(points, n, 0);
    const double sy = SummationFunctions(points, n, 1);
    const double sxy = SummationFunctions(points, n, 2);
    const double sxx = SummationFunctions(points, n, 3);
    const double syy = SummationFunctions(points, n, 4);
    const double count = n;

    // n times the variance of x; it is 0 when every x is equal, where no slope exists.
    const double ssxx = sxx - square(sx) / count;
    if (zeroOrNaN(ssxx))
        return false;
    const double ssxy = sxy - sx * sy / count;
    *slope = ssxy / ssxx;
    *intercept = sy / count - *slope * (sx / count);

    // Slope and intercept are already written when this check fails; d is 0 when every y is equal.
    const double d = (syy - square(sy) / count) * ssxx;
    if (zeroOrNaN(d))
        return false;
    *r2 = square(ssxy) / d;
    return true;
}

int32_t LinearRegressionSafeArray(int32_t n, double* intercept, double* slope, double* r2, const double* x,
                                  const double* y) {
    if (x == nullptr || y == nullptr)
        return -1;
    try {
        // A negative n gives an empty buffer, which LinearRegression then refuses.
        std::vector<RegressionPoint> buffer(n > 0 ? static_cast<size_t>(n) : 0);
        for (int32_t i = 0; i < n; ++i)
            buffer[static_cast<size_t>(i)] = RegressionPoint{x[i], y[i]};
        if (!LinearRegression(n, intercept, slope, r2, buffer.data()))
            return -1;
        return 1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

double NormPdf(double x, double mean, double sigma) {
    // The negated test returns 0 for a sigma of 0, a negative sigma or NaN.
    if (!(sigma > 0))
        return 0.0;
    // The distance is taken by size, so delays on either side of the mean give the same tail.
    return tail(std::fabs(x - mean) / sigma);
}

double NormPdfForX(double y, double mean, double sigma) {
    if (!(sigma > 0))
        return 0.0;
    // Solves y = exp(-d²/(2σ²)) / (sqrt(2π) σ) for d and returns mean + d, the side above the
    // mean. A y above 1/(sqrt(2π) σ) puts a negative number under the root and gives NaN.
    return mean + std::sqrt(-2 * square(sigma) * std::log(y / (std::sqrt(2 * kPiTenDecimals) * sigma)));
}

double OptimumYIntersection(double /*x*/, double q) {
    const double d = std::sqrt(2 * kPiTenDecimals) * q;
    // A q of 0 or NaN returns 0 instead of dividing.
    if (zeroOrNaN(d))
        return 0.0;
    return std::exp(-square(q) / 2) / d;
}

double LinearInterpolateX(double y, double x1, double y1, double x2, double y2) {
    const double m = (y1 - y2) / (x1 - x2);
    if (std::fabs(m) < kFlatSlope || std::isnan(m))
        return kNoIntersection;
    // Equal to x2 + (y - y2)/m: the line through (x2, y2) solved for y.
    return x2 + (y / m - y2 / m);
}

int32_t fnKelvane(void) {
    return 42;
}

} // extern "C"

CKelvane::CKelvane() = default;

// There is nothing to copy, since the class holds no members.
CKelvane& CKelvane::operator=(const CKelvane&) {
    return *this;
}
