// SPDX-License-Identifier: MIT
// The exact 95 % interval of a BER read from counted errors.
#include "CountInterval.h"

#include "GaussianTail.h"

#include <algorithm>
#include <cmath>

namespace {

// From here on the Wilson-Hilferty cube of a normal quantile is the Gamma quantile to better than
// 1e-9 relative, and the incomplete gamma function would need tens of thousands of terms.
constexpr double kLargeShape = 1e5;

// The regularised lower incomplete gamma function P(a, x): its series below a + 1, and one minus the
// continued fraction of Q(a, x) (modified Lentz) above, each where it converges fast.
double lowerIncompleteGamma(double a, double x) {
    if (!(x > 0))
        return 0;
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1) {
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < 100000 && std::fabs(term) > std::fabs(sum) * 1e-16; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return std::min(1.0, sum * std::exp(logPrefix));
    }
    constexpr double tiny = 1e-300;
    double b = x + 1 - a;
    double c = 1 / tiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        d = std::fabs(d) < tiny ? tiny : d;
        c = b + an / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-16)
            break;
    }
    return std::max(0.0, 1 - std::exp(logPrefix) * h);
}

double wilsonHilferty(double p, double shape) {
    const double z = -gaussianTailInverse(p); // the lower-tail normal quantile
    const double t = 1 - 1 / (9 * shape) + z / (3 * std::sqrt(shape));
    return shape * t * t * t;
}

} // namespace

double gammaQuantile(double p, double shape) {
    if (shape >= kLargeShape)
        return wilsonHilferty(p, shape);
    // Newton's steps on P(shape, x) - p, kept inside a bracket that bisection narrows where a step
    // would leave it.
    double low = 0;
    double high = std::max(1.0, 2 * shape);
    while (lowerIncompleteGamma(shape, high) < p)
        high *= 2;
    double x = std::clamp(wilsonHilferty(p, shape), low, high);
    if (!(x > low && x < high))
        x = (low + high) / 2;
    for (int i = 0; i < 200; ++i) {
        const double f = lowerIncompleteGamma(shape, x) - p;
        if (f < 0)
            low = x;
        else
            high = x;
        const double density = std::exp((shape - 1) * std::log(x) - x - std::lgamma(shape));
        double next = density > 0 ? x - f / density : (low + high) / 2;
        if (!(next > low && next < high))
            next = (low + high) / 2;
        if (std::fabs(next - x) <= 1e-14 * x || high - low <= 1e-14 * high)
            return next;
        x = next;
    }
    return x;
}

BerInterval berInterval(double errors, double bits) {
    if (!(bits > 0) || !(errors >= 0))
        return {};
    if (errors == 0)
        return {0, -std::log(0.05) / bits, true};
    return {gammaQuantile(0.025, errors) / bits, gammaQuantile(0.975, errors + 1) / bits, false};
}

double digamma(double x) {
    // Raised by its recurrence to where its asymptotic series is good to double precision.
    double shift = 0;
    for (; x < 6; x += 1)
        shift -= 1 / x;
    const double f = 1 / (x * x);
    return shift + std::log(x) - 0.5 / x - f * (1.0 / 12 - f * (1.0 / 120 - f * (1.0 / 252 - f / 240)));
}

double gatedReadingCorrection(double errors) {
    return std::exp(digamma(errors)) / errors;
}
