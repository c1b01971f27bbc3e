// SPDX-License-Identifier: MIT
// How close each fit comes to the truth of simulated eyes, and how often the exact fit's 95 % intervals
// hold the truth. Noise-free: every point of a scan's grid at the eye's exact BER. With noise: each
// point's errors drawn (Poisson) around a mean count, then fitted and bootstrapped as a run would be.
#include "BathtubFit.h"
#include "EyeModel.h"
#include "EyeTruth.h"
#include "FitIntervals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A named eye; the name fills the first column of both tables.
struct Case {
    const char* name;
    EyeParameters eye;
};

// Signed relative error in percent, so truth must be nonzero: value 41 against truth 40 gives 100
// × (1.025 − 1) = 2.5, and 39 gives −2.5.
double percent(double value, double truth) {
    return 100 * (value / truth - 1);
}

} // namespace

int main(int argc, char** argv) {
    // Arguments: the seeds an eye (200), the BER range of the scans (1e-3 to 1e-8) and the mean errors a
    // noisy point counts (100).
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // The arguments are positional, so a later one can only be given with every one before it.
    const double upper = argc > 2 ? std::atof(argv[2]) : 1e-3;
    const double lower = argc > 3 ? std::atof(argv[3]) : 1e-8;
    const double meanErrors = argc > 4 ? std::atof(argv[4]) : 100;
    const std::vector<Case> cases = {
        {"10 Gb/s, RJ 2, DJ 15", EyeParameters{10e9, 2, 15}},
        {"2.5 Gb/s, RJ 4, DJ 40", EyeParameters{2.5e9, 4, 40}},
        {"10 Gb/s, RJ 1.5, DJ 30", EyeParameters{10e9, 1.5, 30}},
        {"16 Gb/s, RJ 1, DJ 10", EyeParameters{16e9, 1, 10}},
        {"1 Gb/s, RJ 20, DJ 100", EyeParameters{1e9, 20, 100}},
        {"10 Gb/s, RJ 1, DJ 20 sine", EyeParameters{10e9, 1, 20, 0, 0.5, DjShape::Sine}},
        {"10 Gb/s, RJ 1, DJ 20 uniform", EyeParameters{10e9, 1, 20, 0, 0.5, DjShape::Uniform}},
        {"10 Gb/s, RJ 2, DJ 15, densities 0.2 / 0.8",
         EyeParameters{10e9, 2, 15, 0, 0.5, DjShape::DualDirac, 0.2, 0.8}},
        {"10 Gb/s, RJ 1, DJ 20, densities 0.2 / 0.8",
         EyeParameters{10e9, 1, 20, 0, 0.5, DjShape::DualDirac, 0.2, 0.8}},
    };
    KelvaneLibrary kelvane;
    BathtubFit bathtubFit(kelvane);
    // The three methods behind the first table's fit columns: standard is default-built, exact
    // uses density 0.5, and fitted is exact with its third member also set.
    const FitMethod standard{}, exact{true, 0.5}, fitted{true, 0.5, true};

    std::printf("Noise-free, points from %g to %g every 1 ps; TJ at 1e-12 against the truth, %%\n\n", upper,
                lower);
    std::printf("| eye | true TJ, ps | standard | exact (density 0.5) | density fitted | fitted densities | "
                "RJ / DJ fitted, ps |\n|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        const EyeModel eye(c.eye);
        // The reference TJ is taken at BER 1e-12, the level the table heading names.
        const double truth = eye_truth::totalJitterPS(eye, 1e-12);
        // Counts come from exactCounts rather than a random draw, so this table needs no seed and
        // prints the same every time.
        const eye_truth::EyeScan scan = eye_truth::scanEye(eye, {upper, lower}, eye_truth::exactCounts(100));
        const MeasurementRecord& record = scan.record;
        const ErrorCounts& counts = scan.counts;
        const auto tj = [&](const FitMethod& m) {
            // Successful fits print to_string's six decimals cut to seven characters, so −0.123456
            // shows as "-0.1234"; fits without figures print "no figures".
            const FitOutcome o = bathtubFit.fit(record, m, false, counts);
            return o.hasFigures() ? std::to_string(percent(o.results.totalJitterPS, truth)).substr(0, 7)
                                  : std::string("no figures");
        };
        // A separate density-fitted fit whose results fill the last two columns: the fitted
        // densities and the RJ and DJ split.
        const FitOutcome d = bathtubFit.fit(record, fitted, false, counts);
        std::printf("| %s | %.3f | %s | %s | %s | %.3f / %.3f | %.3f / %.3f |\n", c.name, truth,
                    tj(standard).c_str(), tj(exact).c_str(), tj(fitted).c_str(), d.results.leftDensity,
                    d.results.rightDensity, d.results.randomJitterSigmaPS, d.results.deterministicJitterPS);
    }

    std::printf(
        "\nWith noise: %d seeds an eye, %g errors a point on average, exact fit at the eye's own density; "
        "share of runs whose 95 %% interval holds the truth\n\n",
        seeds, meanErrors);
    std::printf("| eye | TJ | DJ | RJ sigma | TJ error, mean %% | runs without interval "
                "|\n|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        // The cases given densities 0.2 / 0.8 have leftDensity 0.2 and are skipped, as are the
        // sine and uniform eyes.
        if (c.eye.djShape != DjShape::DualDirac || c.eye.leftDensity >= 0)
            continue; // the exact fit's truth is a dual-Dirac eye at a known density
        const EyeModel eye(c.eye);
        const double truth = eye_truth::totalJitterPS(eye, 1e-12);
        // The exact fit uses the eye's own transition density, as the heading states.
        const FitMethod method{true, c.eye.transitionDensity};
        int tj = 0, dj = 0, rj = 0, none = 0;
        double bias = 0;
        for (int s = 0; s < seeds; ++s) {
            // Each seed gets its own reproducible generator, seeded 1000 + s; the bootstrap below
            // is seeded 20261208 + s, so its resamples also differ from seed to seed.
            std::mt19937_64 random(1000 + static_cast<uint64_t>(s));
            const eye_truth::EyeScan scan = eye_truth::scanEye(
                eye, {upper, lower}, eye_truth::poissonCounts([&](double) { return meanErrors; }, random));
            const MeasurementRecord& record = scan.record;
            const ErrorCounts& counts = scan.counts;
            const FitOutcome o = bathtubFit.fit(record, method, false, counts);
            const FitIntervals i = bootstrapIntervals(record, counts, method, kelvane, 1000,
                                                      20261208 + static_cast<uint64_t>(s));
            // Runs without figures or without an interval count only toward the last column, and
            // are left out of both the coverage and the bias.
            if (!o.hasFigures() || !i.available) {
                ++none;
                continue;
            }
            bias += percent(o.results.totalJitterPS, truth);
            const auto holds = [](const Interval& in, double v) { return in.low <= v && v <= in.high; };
            tj += holds(i.totalJitterPS, truth);
            // DJ and RJ are checked against the eye's own parameters, while TJ is checked against
            // the truth computed at 1e-12.
            dj += holds(i.deterministicJitterPS, c.eye.djPS);
            rj += holds(i.randomJitterSigmaPS, c.eye.rjSigmaPS);
        }
        // Clamped to 1 so that when every run fails, the shares print as 0 rather than dividing by
        // zero: 200 seeds with 200 failures give n = 1 and 0.0 %.
        const int n = std::max(1, seeds - none);
        std::printf("| %s | %.1f %% | %.1f %% | %.1f %% | %+.3f | %d |\n", c.name, 100.0 * tj / n,
                    100.0 * dj / n, 100.0 * rj / n, bias / n, none);
    }
    return 0;
}
