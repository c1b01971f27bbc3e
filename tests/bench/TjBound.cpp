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
#include "BathtubFit.h"
#include "BenchSession.h"
#include "EyeTruth.h"
#include "GaussianTail.h"
#include "InstrumentModels.h"
#include "RunTimeEstimate.h"
#include "SurveyEyes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kTargetBER = 1e-12;
constexpr double kUpperBER = 1e-3;
// The deepest BER a schedule may read at. The designs found stop far above it: reading deeper costs more
// time for each error than it gives in information.
constexpr double kDeepestBER = 1e-16;
constexpr double kZ95 = 1.959963984540054;
// A delay whose share of the time is below this is not counted as one the design uses.
constexpr double kNegligibleShare = 1e-9;

using Vec3 = std::array<double, 3>;

double normalDensity(double z) {
    return std::exp(-z * z / 2) / 2.5066282746310002;
}

// One Gaussian edge: side -1 for the left edge (BER falling with the delay), +1 for the right.
struct GaussianEdge {
    int side = -1;
    double meanPS = 0, sigmaPS = 0, density = 0;

    double zAt(double delayPS) const { return side * (meanPS - delayPS) / sigmaPS; }
    double berAt(double delayPS) const { return density / 2 * gaussianTail(zAt(delayPS)); }
    // d BER / d(mean, sigma, density) at `delayPS`.
    Vec3 gradientAt(double delayPS) const {
        const double z = zAt(delayPS);
        const double phi = density / 2 * normalDensity(z);
        return {-side * phi / sigmaPS, phi * z / sigmaPS, gaussianTail(z) / 2};
    }
    // Where the BER is kTargetBER, ps.
    double targetDelayPS() const { return meanPS - side * sigmaPS * targetQ(); }
    double targetQ() const { return gaussianTailInverse(2 * kTargetBER / density); }
    // d TJ / d(mean, sigma, density): TJ holds +dL and -dR.
    Vec3 tjGradient() const {
        const double q = targetQ();
        const double dqdRho = 2 * kTargetBER / density / (density * normalDensity(q));
        return {static_cast<double>(-side), q, sigmaPS * dqdRho};
    }
};

struct EyeEdges {
    GaussianEdge left, right;
    double bitPeriodPS = 0;
    double tjPS() const { return bitPeriodPS - (right.targetDelayPS() - left.targetDelayPS()); }
};

// The model's parameters of `eye`: derived for a dual-Dirac eye, fitted to its exact BER otherwise.
EyeEdges edgesOf(const EyeParameters& p, KelvaneLibrary& kelvane) {
    const EyeModel eye(p);
    EyeEdges e;
    e.bitPeriodPS = eye.bitPeriodPS();
    e.left.side = -1;
    e.right.side = +1;
    if (p.djShape == DjShape::DualDirac) {
        e.left.meanPS = p.eyeCenterPS - e.bitPeriodPS / 2 + p.djPS / 2;
        e.right.meanPS = p.eyeCenterPS + e.bitPeriodPS / 2 - p.djPS / 2;
        e.left.sigmaPS = e.right.sigmaPS = p.rjSigmaPS;
        e.left.density = eye.leftDensity();
        e.right.density = eye.rightDensity();
        return e;
    }
    const eye_truth::EyeScan scan =
        eye_truth::scanEye(eye, eye_truth::ScanLimits{kUpperBER, 1e-13}, eye_truth::exactCounts(100));
    const FitOutcome fit =
        BathtubFit(kelvane).fit(scan.record, FitMethod{true, 0.5, true}, false, scan.counts);
    if (!fit.hasFigures())
        throw std::runtime_error("the model could not be fitted to the eye's exact BER");
    const FitResults& f = fit.results;
    e.left = {-1, f.leftMeanPS, f.leftSigmaPS, f.leftDensity};
    e.right = {+1, f.rightMeanPS, f.rightSigmaPS, f.rightDensity};
    return e;
}

// The whole-picosecond delays of `edge`'s half of the eye whose model BER lies from kUpperBER down to
// kDeepestBER.
std::vector<double> gridOf(const GaussianEdge& edge, const EyeParameters& p, double bitPeriodPS) {
    std::vector<double> grid;
    const double centre = p.eyeCenterPS;
    for (double d = std::ceil(centre - bitPeriodPS / 2); d <= std::floor(centre + bitPeriodPS / 2); ++d) {
        const double ber = edge.berAt(d);
        if ((d - centre) * edge.side > 0 && ber <= kUpperBER && ber >= kDeepestBER)
            grid.push_back(d);
    }
    return grid;
}

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// x with [c0 c1 c2] x = g (as columns), by Cramer's rule; false when the columns are nearly dependent.
bool solveColumns(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& g, Vec3& x) {
    const double det = dot(c0, cross(c1, c2));
    const double scale = std::sqrt(dot(c0, c0) * dot(c1, c1) * dot(c2, c2));
    if (!(std::fabs(det) > 1e-12 * scale))
        return false;
    x = {dot(g, cross(c1, c2)) / det, dot(c0, cross(g, c2)) / det, dot(c0, cross(c1, g)) / det};
    return true;
}

// x with [r0; r1; r2] x = b (as rows).
bool solveRows(const Vec3& r0, const Vec3& r1, const Vec3& r2, const Vec3& b, Vec3& x) {
    // The rows' matrix is the columns' transposed: its inverse is the cofactors over the determinant.
    const double det = dot(r0, cross(r1, r2));
    if (!(std::fabs(det) > 0))
        return false;
    const Vec3 a = cross(r1, r2), c = cross(r2, r0), e = cross(r0, r1);
    for (size_t i = 0; i < 3; ++i)
        x[i] = (a[i] * b[0] + c[i] * b[1] + e[i] * b[2]) / det;
    return true;
}

// One edge's c-optimal design.
struct EdgeDesign {
    std::vector<double> delaysPS;
    std::vector<double> lambda; // Elfving's coefficients; the time at each delay goes as |lambda|
    double l1 = 0;              // sum |lambda|: Var(TJ) x seconds of this edge alone is its square
    double dualMax = 0; // max of |f(d)^T u| over the other delays of the grid: at most 1 at an optimum
    double deepestBER = 1;
};

EdgeDesign designEdge(const GaussianEdge& edge, const std::vector<double>& grid, double rateHz) {
    std::vector<Vec3> f;
    for (const double d : grid) {
        Vec3 v = edge.gradientAt(d);
        const double scale = std::sqrt(rateHz / edge.berAt(d));
        for (double& x : v)
            x *= scale;
        f.push_back(v);
    }
    const Vec3 g = edge.tjGradient();
    EdgeDesign best;
    best.l1 = HUGE_VAL;
    std::array<size_t, 3> chosen{};
    Vec3 chosenLambda{};
    const size_t n = f.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                Vec3 lambda;
                if (!solveColumns(f[i], f[j], f[k], g, lambda))
                    continue;
                const double l1 = std::fabs(lambda[0]) + std::fabs(lambda[1]) + std::fabs(lambda[2]);
                if (l1 < best.l1) {
                    best.l1 = l1;
                    chosen = {i, j, k};
                    chosenLambda = lambda;
                }
            }
    if (!std::isfinite(best.l1))
        throw std::runtime_error("no three delays of the edge determine its parameters");
    // The dual: f(d_i)^T u = sign(lambda_i) at the chosen delays.
    const auto sign = [](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; };
    Vec3 u;
    if (!solveRows(f[chosen[0]], f[chosen[1]], f[chosen[2]],
                   {sign(chosenLambda[0]), sign(chosenLambda[1]), sign(chosenLambda[2])}, u))
        throw std::runtime_error("the design's dual could not be solved");
    for (size_t i = 0; i < n; ++i)
        if (i != chosen[0] && i != chosen[1] && i != chosen[2])
            best.dualMax = std::max(best.dualMax, std::fabs(dot(f[i], u)));
    for (size_t m = 0; m < 3; ++m) {
        if (std::fabs(chosenLambda[m]) / best.l1 < kNegligibleShare)
            continue;
        best.delaysPS.push_back(grid[chosen[m]]);
        best.lambda.push_back(chosenLambda[m]);
        best.deepestBER = std::min(best.deepestBER, edge.berAt(grid[chosen[m]]));
    }
    return best;
}

// Var(TJ) (ps^2) of a schedule: `seconds` at each delay of `delays` on each edge. Each edge's
// information about its own three parameters is summed and inverted apart: the edges share none.
double tjVariance(const EyeEdges& e, double rateHz, const std::vector<double>& leftDelays,
                  const std::vector<double>& rightDelays, double seconds) {
    const auto edgeVariance = [&](const GaussianEdge& edge, const std::vector<double>& delays) {
        double m[3][3] = {};
        for (const double d : delays) {
            const Vec3 gr = edge.gradientAt(d);
            const double w = seconds * rateHz / edge.berAt(d);
            for (size_t i = 0; i < 3; ++i)
                for (size_t j = 0; j < 3; ++j)
                    m[i][j] += w * gr[i] * gr[j];
        }
        Vec3 x;
        const Vec3 g = edge.tjGradient();
        if (!solveRows({m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]},
                       g, x))
            throw std::runtime_error("the schedule does not determine the edge");
        return dot(g, x);
    };
    return edgeVariance(e.left, leftDelays) + edgeVariance(e.right, rightDelays);
}

// The instrument seconds a default run of `eye` spends before its first reading: from Run to the
// estimate shown before the first point.
double preparationSeconds(const SurveyEye& eye, KelvaneLibrary& kelvane) {
    BenchSession b(kelvane, eye.model, eye.key, eye.eye);
    const double started = b.bench.clock().seconds();
    double prepared = -1;
    b.events.onTimeLeft = [&](std::optional<double>, bool beforeFirstPoint) {
        if (beforeFirstPoint && prepared < 0)
            prepared = b.bench.clock().seconds();
    };
    b.run();
    if (prepared < 0)
        throw std::runtime_error(std::string("the run on the ") + eye.key + " never reached its first point");
    return prepared - started;
}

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

std::string duration(double seconds) {
    char text[32];
    if (seconds < 1)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else if (seconds < 60)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%.1f min", seconds / 60);
    else
        std::snprintf(text, sizeof text, "%.2f h", seconds / 3600);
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
                const double counting = l1 * l1 * (kZ95 / ps) * (kZ95 / ps);
                // A delay whose time fits in one heartbeat is a delta reading, counted during the settle;
                // a longer one is an accumulation, whose counting comes on top of the waits.
                double waits = preparation, accumulated = 0;
                for (const EdgeDesign* d : {&left, &right})
                    for (const double lambda : d->lambda) {
                        const double seconds = counting * std::fabs(lambda) / l1;
                        waits += RunTimeEstimate::kDeltaReadingSec;
                        if (seconds > heartbeat) {
                            waits += RunTimeEstimate::kGatePollSec;
                            accumulated += seconds;
                        }
                    }
                std::printf("| %s | %s | ±%.2f ps | %zu | %s | %s | %s |\n", s.name,
                            findInstrumentModel(s.key)->name, ps, delays, duration(counting).c_str(),
                            duration(waits).c_str(), duration(waits + accumulated).c_str());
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
