// SPDX-License-Identifier: MIT
// The name of a fit method, and the densities the exact fit takes.
#include "FitMethod.h"

#include "NumberFormat.h"

// Both ends are inclusive, and a NaN fails both comparisons, so it is refused.
bool isTransitionDensity(double density) {
    return density >= kLowestTransitionDensity && density <= 1;
}

std::string fitMethodName(const FitMethod& method) {
    if (!method.exactGaussian)
        return "standard fit";
    if (method.densityFitted)
        return "Gaussian tails, density fitted";
    return "exact Gaussian fit, assumed transition density " + formatGeneral(method.transitionDensity);
}

// The default method is the standard fit at density 0.5, so only the exact and density names set
// flags. Any name other than the three keys throws before the density is looked at.
FitMethod fitMethodNamed(const std::string& name, std::optional<double> density) {
    FitMethod method;
    if (name == kExactFitKey) {
        method.exactGaussian = true;
    } else if (name == kDensityFitKey) {
        method.exactGaussian = method.densityFitted = true;
    } else if (name != kStandardFitKey) {
        throw FitNameError(std::string("the fit is ") + kStandardFitKey + ", " + kExactFitKey + " or " +
                           kDensityFitKey + ", not '" + name + "'");
    }
    if (density) {
        // A density given with the standard or density-fitted fit is refused even when it is in
        // range.
        if (name != kExactFitKey)
            throw FitNameError(std::string("a transition density goes with the ") + kExactFitKey + " fit");
        if (!isTransitionDensity(*density))
            throw FitNameError("a transition density is from " + formatGeneral(kLowestTransitionDensity) +
                               " to 1, not " + formatGeneral(*density));
        method.transitionDensity = *density;
    }
    return method;
}

const char* fitKey(const FitMethod& method) {
    if (!method.exactGaussian)
        return kStandardFitKey;
    return method.densityFitted ? kDensityFitKey : kExactFitKey;
}

// Only the density is copied and exactGaussian is flipped, leaving densityFitted false: a
// density-fitted choice gets the standard fit, and a standard one gets the exact fit at the chosen
// density.
FitMethod besideFitMethod(const FitMethod& chosen) {
    FitMethod beside;
    beside.transitionDensity = chosen.transitionDensity;
    beside.exactGaussian = !chosen.exactGaussian;
    return beside;
}
