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
    {"eye-10G-rj2ps-dj15ps.txt",
     {{"totalJitterPS", 42.88216754905047},
      {"deterministicJitterPS", 12.538581698262156},
      {"randomJitterPS", 30.343585850788315},
      {"randomJitterSigmaPS", 2.189254559650249},
      {"eyeOpeningPS", 57.11783245094953},
      {"eyeOpeningUI", 0.5711783245094951},
      {"totalJitterUI", 0.42882167549050487},
      {"leftMeanPS", -42.816933626298685},
      {"rightMeanPS", 44.64448467543916},
      {"leftSigmaPS", 2.211521017618452},
      {"rightSigmaPS", 2.166988101682046},
      {"leftCoeffOfDet", 0.998765167755538},
      {"rightCoeffOfDet", 0.9981728337583478},
      {"optimumQ", 19.97515956200875},
      {"optimumSamplingPointPS", 1.3585515753658546},
      {"leftIntersectPS", -27.492730434809857},
      {"rightIntersectPS", 29.62510201613967},
      {"leftIntersectUI", 0.21507269565190143},
      {"rightIntersectUI", 0.7862510201613966}}},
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
