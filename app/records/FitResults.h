// SPDX-License-Identifier: MIT
// Results of the bathtub fit: the two edge Gaussians and the jitter figures derived from them.
#pragma once

#include <string>

struct FitResults {
    double leftSigmaPS = 0; // Gaussian sigma of the left edge, ps
    double rightSigmaPS = 0;
    double leftMeanPS = 0; // delay of the left edge's Q = 0 point, ps
    double rightMeanPS = 0;
    double leftCoeffOfDet = 0; // coefficient of determination of each edge regression
    double rightCoeffOfDet = 0;
    double optimumQ = 0; // Q of both edges at the optimum sampling point
    double optimumSamplingPointPS = 0;
    double optimumBER = 0;
    double leftIntersectPS = 0; // where the fitted curve reaches the extrapolation limit; 0 if never
    double rightIntersectPS = 0;
    double leftIntersectUI = 0;
    double rightIntersectUI = 0;
    double eyeOpeningPS = 0;
    double eyeOpeningUI = 0;
    double totalJitterPS = 0;
    double totalJitterUI = 0;
    double deterministicJitterPS = 0;
    double randomJitterPS = 0;      // RJ peak to peak at the extrapolation limit, ps
    double randomJitterSigmaPS = 0; // RJ sigma, ps
    bool curvesFitted = false;      // the last fit ran to its end and drew both fitted curves
    // The transition density of each edge the density-fitted fit found; 0 for the other fits.
    double leftDensity = 0;
    double rightDensity = 0;
};

// What the interpolation gives for an intersect where the fitted curve starts at or below the limit.
inline constexpr double kNoIntersect = -99999.0;

// Whether the fit gave jitter figures: both fitted curves crossed the extrapolation limit, at most one bit
// period apart. Without that, the eye opening, TJ, DJ and RJ are no figures of the measurement, whatever
// values the fields hold.
bool hasJitterFigures(const FitResults& fit);

// Why a fit has no jitter figures ("the fitted curve does not reach the extrapolation limit on the left
// edge"); empty when it has them.
std::string noJitterFiguresReason(const FitResults& fit);

// "No jitter figures: " and the reason, as every front end says it.
std::string noJitterFiguresText(const FitResults& fit);
