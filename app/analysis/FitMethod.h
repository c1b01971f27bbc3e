// SPDX-License-Identifier: MIT
// Which fit turns the measured edges into the figures: the standard bathtub fit, or the exact Gaussian
// fit of a dual-Dirac eye, chosen by the user for a session.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// The fewest transitions the exact fit takes: below this, a BER near the upper limit has no Q.
inline constexpr double kLowestTransitionDensity = 0.01;

struct FitMethod {
    // The standard fit converts BER to Q with the library's quadratic approximation and draws the curve
    // with its tail function. The exact fit takes Q as the exact inverse Gaussian tail of
    // 2 x BER / density, the edge model of a dual-Dirac eye, and draws density / 2 x the exact tail.
    bool exactGaussian = false;
    double transitionDensity = 0.5; // share of bits that are transitions, from 0.01 to 1
    // With exactGaussian: "Gaussian tails, density fitted". Each edge is fitted with its mean, sigma and
    // transition density by count-weighted nonlinear least squares in Q-space; transitionDensity is
    // only where the density's search starts.
    bool densityFitted = false;

    bool operator==(const FitMethod&) const = default;
};

// The fewest points an edge needs for a fit by `method`: two make a line; the density-fitted tails fit
// three parameters an edge and need one point more.
inline constexpr int fewestPointsToFit(const FitMethod& method) {
    return method.densityFitted ? 4 : 2;
}

// Whether the exact fit takes `density` (a share of the bits that are transitions): from
// kLowestTransitionDensity to 1, NaN refused. The setup page and the command line check with this.
bool isTransitionDensity(double density);

// The name every place that shows figures gives the fit: "standard fit",
// "exact Gaussian fit, assumed transition density 0.5" or "Gaussian tails, density fitted".
std::string fitMethodName(const FitMethod& method);

// The short names a user picks a fit by, on the command line, in a plan and on the setup page.
inline constexpr const char* kStandardFitKey = "standard";
inline constexpr const char* kExactFitKey = "exact";
inline constexpr const char* kDensityFitKey = "density";

// A fit name or density that names no fit; what() says what is wrong, without the caller's context.
class FitNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The fit a user names: "standard", "exact" (at `density`, 0.5 when none is given) or "density". Throws
// FitNameError for another name, for a density beside a fit that takes none, and for a density out of
// range. The one place a fit's name becomes a fit.
FitMethod fitMethodNamed(const std::string& name, std::optional<double> density = std::nullopt);

// The short name of a fit: kStandardFitKey, kExactFitKey or kDensityFitKey.
const char* fitKey(const FitMethod& method);

// The fit shown beside `chosen`, so that a user sees how much of the figures is the model's: the exact
// Gaussian fit at the session's transition density beside the standard fit, and the standard fit beside
// either exact fit.
FitMethod besideFitMethod(const FitMethod& chosen);
