// SPDX-License-Identifier: MIT
// The name of a fit method.
#include "FitMethod.h"

#include "NumberFormat.h"

std::string fitMethodName(const FitMethod& method) {
    if (!method.exactGaussian)
        return "standard fit";
    return "exact Gaussian fit, transition density " + formatGeneral(method.transitionDensity);
}
