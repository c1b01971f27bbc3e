// SPDX-License-Identifier: MIT
// The figures the two example logs give through the whole read, fit and jitter chain, pinned to 1e-9
// relative: a slip anywhere in that chain moves them far more than that.
#pragma once

#include <cmath>
#include <map>
#include <string>

struct ExampleGolden {
    const char* file; // under examples/
    std::map<std::string, double> figures;
};

inline const ExampleGolden kExampleGoldens[] = {
    {"eye-10G-rj1ps-dj10ps.txt",
     {{"totalJitterPS", 23.560210803963145},
      {"deterministicJitterPS", 9.333844311171859},
      {"randomJitterPS", 14.226366492791286},
      {"randomJitterSigmaPS", 1.028731440908035},
      {"eyeOpeningPS", 76.43978919603686},
      {"eyeOpeningUI", 0.7643978919603684},
      {"totalJitterUI", 0.23560210803963155},
      {"leftMeanPS", -44.28776737465318},
      {"rightMeanPS", 46.37838831417496},
      {"leftSigmaPS", 1.0172482811052177},
      {"rightSigmaPS", 1.0402146007108526},
      {"leftCoeffOfDet", 0.9992490287740822},
      {"rightCoeffOfDet", 0.9995674670056396},
      {"optimumQ", 44.06697029148805},
      {"optimumSamplingPointPS", 0.5392824078777262},
      {"leftIntersectPS", -37.258631937489035},
      {"rightIntersectPS", 39.18115725854782},
      {"leftIntersectUI", 0.11741368062510965},
      {"rightIntersectUI", 0.8818115725854782}}},
    {"eye-2G5-rj4ps-dj40ps.txt",
     {{"totalJitterPS", 94.92452219627688},
      {"deterministicJitterPS", 36.72740697754162},
      {"randomJitterPS", 58.19711521873526},
      {"randomJitterSigmaPS", 4.19729248005584},
      {"eyeOpeningPS", 305.0754778037231},
      {"eyeOpeningUI", 0.7626886945093078},
      {"totalJitterUI", 0.23731130549069224},
      {"leftMeanPS", -169.82075164301048},
      {"rightMeanPS", 193.4518413794479},
      {"leftSigmaPS", 4.215693399859778},
      {"rightSigmaPS", 4.178891560251903},
      {"leftCoeffOfDet", 0.9946420001169624},
      {"rightCoeffOfDet", 0.9974483469754877},
      {"optimumQ", 43.27463415387548},
      {"optimumSamplingPointPS", 12.611837940828908},
      {"leftIntersectPS", -140.59722294979832},
      {"rightIntersectPS", 164.4782548539248},
      {"leftIntersectUI", 0.1185069426255042},
      {"rightIntersectUI", 0.881195637134812}}},
};

// True when `actual` agrees with `golden` to 1e-9 relative.
inline bool matchesGolden(double actual, double golden) {
    return std::fabs(actual - golden) <= 1e-9 * std::fabs(golden);
}
