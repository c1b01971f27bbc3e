// SPDX-License-Identifier: MIT
// The name of a fit method, and the densities the exact fit takes.
#include "FitMethod.h"

#include "NumberFormat.h"

bool isTransitionDensity(double density) {
    return density >= kLowestTransitionDensity && density <= 1;
}

std::string fitMethodName(const FitMethod& method) {
    if (!method.exactGaussian)
        return "standard fit";
    if (method.densityFitted)
        return "Gaussian tails, density fitted";
    return "exact Gaussian fit, transition density " + formatGeneral(method.transitionDensity);
}

FitMethod besideFitMethod(const FitMethod& chosen) {
    FitMethod beside;
    beside.transitionDensity = chosen.transitionDensity;
    beside.exactGaussian = !chosen.exactGaussian;
    return beside;
}
