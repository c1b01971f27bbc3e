// SPDX-License-Identifier: MIT
// The exact Gaussian tail and its inverse, the latter by Boost.Math's inverse erfc.
#include "GaussianTail.h"

#include <boost/math/special_functions/erf.hpp>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

} // namespace

double gaussianTail(double q) {
    return 0.5 * std::erfc(q / kSqrt2);
}

double gaussianTailInverse(double p) {
    if (!(p > 0 && p < 1))
        throw std::domain_error("Gaussian tail inverse of " + std::to_string(p) + ": outside 0 to 1");
    return kSqrt2 * boost::math::erfc_inv(2 * p);
}
