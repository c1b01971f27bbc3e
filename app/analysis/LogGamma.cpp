// SPDX-License-Identifier: MIT
// ln |Gamma(x)| through the reentrant lgamma_r, which hands the sign back instead of storing it.
#include "LogGamma.h"

#include <math.h>

double logGamma(double x) {
    int sign = 0;
    return ::lgamma_r(x, &sign);
}
