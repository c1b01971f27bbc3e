// SPDX-License-Identifier: MIT
// The least instrument time any measuring schedule could take to give TJ at 1e-12 a 95 % interval of
// ±PS, per eye of the accuracy survey and per target, so that a run measuring to a precision can be
// set beside it. A program that computes and prints, not a test; tests/bench/run-benchmarks.sh runs it.
//   tj_bound [TARGET_PS ...]   (0.5 and 0.25 ps when none is given)
//
// The model. Near its tail each edge is the Gaussian edge of the density-fitted fit:
//   left edge  BER(d) = rhoL / 2 x tail((d - muL) / sigmaL)    (falls as the delay d grows)
//   right edge BER(d) = rhoR / 2 x tail((muR - d) / sigmaR)    (rises as the delay grows)
// with tail the standard normal upper tail and d in ps. TJ at 1e-12 is the bit period less dR - dL,
// where dL = muL + sigmaL q(rhoL) and dR = muR - sigmaR q(rhoR) are the delays at which each edge's BER
// is 1e-12, q(rho) being the inverse tail of 2e-12 / rho. The parameters theta = (muL, sigmaL, rhoL,
// muR, sigmaR, rhoR) are the eye's own: for a dual-Dirac eye derived from it (each edge is its outer
// Dirac line's Gaussian: mu the crossing moved DJ / 2 into the eye, sigma the RJ, rho the edge's
// density; the inner line adds a share of tail(DJ / RJ) or less), for the other DJ shapes the
// density-fitted fit of the eye's exact BER at every whole picosecond from 1e-3 down to 1e-13.
//
// The counting. A reading of t seconds at delay d counts Poisson errors with mean BER(d) x rate x t, its
// Fisher information about theta t x rate x grad BER grad BER^T / BER. A schedule gives times t_i at
// whole-picosecond delays d_i, on each edge where the model's BER lies between 1e-3 and kDeepestBER;
// Var(TJ) = g^T (sum t_i I_i)^-1 g with g = dTJ / dtheta, and 1.96 sqrt(Var(TJ)) <= PS is asked for.
// The least sum of t_i is a c-optimal design. By Elfving's theorem, with f(d) = sqrt(rate / BER(d))
// grad BER(d), the least Var(TJ) x total time is (min sum |lambda_i|)^2 over the ways of writing
// g = sum lambda_i f(d_i), and the design spends the share |lambda_i| / sum |lambda| of the time at d_i.
// That is a linear programme with an optimum at a vertex; the edges share no parameter, so it splits
// into one programme of three rows an edge, each solved by trying every set of three delays of its grid.
// The answer is then checked against the dual (the equivalence theorem): u solving f(d_i)^T u =
// sign(lambda_i) at the chosen delays must have |f(d)^T u| <= 1 at every other delay of the grid, so that
// no delay added to the design would shorten it.
//
// The fixed waits. Each delay the design uses costs the drivers' settle after a change of delay
// (500 ms). Where its time is no more than one heartbeat, the delta reading that ends the settle counts
// it; a longer time needs an accumulation, whose gate is polled once a second (GpibBERT,
// RunTimeEstimate), and whose counting comes on top. The bound is the waits and that counting. A run first
// prepares the instrument (the sync threshold, the alignment, the eye measurement): that is measured on the
// simulated bench, a whole default run of each eye on its model, as the time from the start of the run to the
// estimate before its first point. The scan's 1 s between the edges, and the arming of a run, are left out: a
// schedule need not have them.
//
// The check. An equal-time schedule over the delays a default scan takes (1e-3 to 1e-8) is drawn a few
// hundred times as Poisson counts and fitted by the density-fitted fit; the spread of its TJ against the
// variance the information gives should be near 1. It guards the information arithmetic above.
#include "TjBoundModel.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tj_bound;

// The ratio of the spread of the density-fitted fit's TJ over `draws` Poisson draws of an equal-time
// schedule over the delays of a default scan (1e-3 to 1e-8) to the variance the information gives.
double informationCheck(const EyeParameters& p, KelvaneLibrary& kelvane, int draws) {
    // The scan of the check takes the eye centred at 0 ps.
    EyeParameters centred = p;
    centred.eyeCenterPS = 0;
    const EyeEdges e = edgesOf(centred, kelvane);
    const double rate = p.dataRateHz;
    const auto modelBER = [&e](double d) { return e.left.berAt(d) + e.right.berAt(d); };
    const eye_truth::ScanLimits limits{kUpperBER, 1e-8};
    // Long enough that the deepest point counts about 100 errors: the fit's noise is then near its
    // asymptotic, Gaussian form.
    const double seconds = 100 / (limits.lowerBER * rate);
    std::vector<double> leftDelays, rightDelays;
    {
        const eye_truth::EyeScan scan = eye_truth::scanEye(modelBER, rate, limits);
        for (int i = 0; i < scan.record.leftPointCount; ++i)
            leftDelays.push_back(scan.record.leftEdgePoints[i][0]);
        for (int i = 0; i < scan.record.rightPointCount; ++i)
            rightDelays.push_back(scan.record.rightEdgePoints[i][0]);
    }
    const double predicted = tjVariance(e, rate, leftDelays, rightDelays, seconds);

    std::mt19937_64 random(7);
    const auto counts = eye_truth::poissonCounts([&](double ber) { return ber * rate * seconds; }, random);
    BathtubFit fit(kelvane);
    double sum = 0, sumSquares = 0;
    int fitted = 0;
    for (int k = 0; k < draws; ++k) {
        const eye_truth::EyeScan scan = eye_truth::scanEye(modelBER, rate, limits, counts);
        const FitOutcome o = fit.fit(scan.record, FitMethod{true, 0.5, true}, false, scan.counts);
        if (!o.hasFigures())
            continue;
        sum += o.results.totalJitterPS;
        sumSquares += o.results.totalJitterPS * o.results.totalJitterPS;
        ++fitted;
    }
    if (fitted < 2)
        throw std::runtime_error("the check's fits gave no figures");
    const double mean = sum / fitted;
    const double variance = (sumSquares - fitted * mean * mean) / (fitted - 1);
    std::printf(
        "Check of the information: an equal-time schedule of %.3g s at each of the %zu delays of a "
        "default scan of the default eye (1e-3 to 1e-8), %d draws fitted by the density-fitted fit: TJ "
        "spread %.4f ps against %.4f ps from the information, variance ratio %.3f (near 1; "
        "±%.2f by chance alone).\n\n",
        seconds, leftDelays.size() + rightDelays.size(), fitted, std::sqrt(variance), std::sqrt(predicted),
        variance / predicted, 2 * std::sqrt(2.0 / (fitted - 1)));
    return variance / predicted;
}

std::string ber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0e", value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<double> targets;
    for (int i = 1; i < argc; ++i) {
        const double ps = std::atof(argv[i]);
        if (!(ps > 0)) {
            std::fprintf(stderr, "usage: %s [TARGET_PS ...]   (each a half-width in ps above 0)\n", argv[0]);
            return 2;
        }
        targets.push_back(ps);
    }
    if (targets.empty())
        targets = {0.5, 0.25};

    std::vector<SurveyEye> eyes = {{"10 Gb/s, RJ 2, DJ 15, density 0.5, QX460 (the default bench)",
                                    SimulatedModel::QX460, "QX460-GPIB",
                                    EyeParameters{10e9, 2, 15, 51, 0.5}}};
    for (const SurveyEye& s : surveyEyes())
        eyes.push_back(s);

    KelvaneLibrary kelvane;
    try {
        informationCheck(eyes.front().eye, kelvane, 400);

        std::printf("| eye | model | target | delays used | counting time | fixed waits | bound |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        std::vector<std::string> designs;
        for (const SurveyEye& s : eyes) {
            const EyeEdges e = edgesOf(s.eye, kelvane);
            const double rate = s.eye.dataRateHz;
            const EdgeDesign left = designEdge(e.left, gridOf(e.left, s.eye, e.bitPeriodPS), rate);
            const EdgeDesign right = designEdge(e.right, gridOf(e.right, s.eye, e.bitPeriodPS), rate);
            const double heartbeat = findInstrumentModel(s.key)->heartbeatSec.value();
            const double preparation = preparationSeconds(s, kelvane);
            const double l1 = left.l1 + right.l1;
            const size_t delays = left.delaysPS.size() + right.delaysPS.size();
            for (const double ps : targets) {
                const Bound b = boundFor(left, right, heartbeat, preparation, ps);
                std::printf("| %s | %s | ±%.2f ps | %zu | %s | %s | %s |\n", s.name,
                            findInstrumentModel(s.key)->name, ps, delays, duration(b.countingSec).c_str(),
                            duration(b.waitsSec).c_str(), duration(b.totalSec).c_str());
                std::fflush(stdout);
            }
            std::string row = std::string("| ") + s.name;
            char cell[160];
            std::snprintf(cell, sizeof cell,
                          " | %.2f / %.3f / %.3f | %.2f / %.3f / %.3f | %.2f ps | %.2f ps |", e.left.meanPS,
                          e.left.sigmaPS, e.left.density, e.right.meanPS, e.right.sigmaPS, e.right.density,
                          e.tjPS(), eye_truth::totalJitterPS(EyeModel(s.eye), kTargetBER));
            row += cell;
            for (const EdgeDesign* d : {&left, &right}) {
                row += " ";
                for (size_t i = 0; i < d->delaysPS.size(); ++i) {
                    const GaussianEdge& edge = d == &left ? e.left : e.right;
                    std::snprintf(cell, sizeof cell, "%s%.0f ps (%s, %.1f %%)", i ? ", " : "", d->delaysPS[i],
                                  ber(edge.berAt(d->delaysPS[i])).c_str(),
                                  100 * std::fabs(d->lambda[i]) / l1);
                    row += cell;
                }
                row += " |";
            }
            std::snprintf(cell, sizeof cell, " %.4f / %.4f | %.1f s |", left.dualMax, right.dualMax,
                          preparation);
            designs.push_back(row + cell);
        }
        std::printf(
            "\nThe model of each eye (mean ps / sigma ps / density of each edge), its TJ at 1e-12 and "
            "the eye's true TJ, and the optimal design: each delay with its model BER and share of the "
            "counting time of both edges (the same for every target), the largest |f(d)^T u| at the other "
            "delays of "
            "each edge's grid (at most 1 at an optimum: no other delay would shorten the design) and the "
            "preparation measured on the simulated bench.\n\n");
        std::printf("| eye | left edge | right edge | model TJ | true TJ | left delays | right delays | "
                    "dual check | preparation |\n|---|---|---|---|---|---|---|---|---|\n");
        for (const std::string& row : designs)
            std::printf("%s\n", row.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tj_bound: %s\n", e.what());
        return 1;
    }
    return 0;
}
