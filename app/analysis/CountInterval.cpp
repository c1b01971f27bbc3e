// SPDX-License-Identifier: MIT
// The exact 95 % interval of a BER read from counted errors. Boost.Math supplies the gamma quantile and
// digamma.
#include "CountInterval.h"

#include <boost/math/special_functions/digamma.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>

double gammaQuantile(double p, double shape) {
    return boost::math::gamma_p_inv(shape, p);
}

BerInterval berInterval(double errors, double bits) {
    if (!(bits > 0) || !(errors >= 0))
        return {};
    if (errors == 0)
        return {0, -std::log(0.05) / bits, true};
    return {gammaQuantile(0.025, errors) / bits, gammaQuantile(0.975, errors + 1) / bits, false};
}

bool provenBelow(double errors, double bits, double ber) {
    if (!(bits > 0) || !(ber > 0) || !(errors >= 0))
        return false;
    return gammaQuantile(0.95, errors + 1) < ber * bits;
}

double digamma(double x) {
    return boost::math::digamma(x);
}

double gatedReadingCorrection(double errors) {
    return std::exp(digamma(errors)) / errors;
}
