// SPDX-License-Identifier: MIT
// The model behind tj_bound (tests/bench/TjBound.cpp, where it is described): each edge's Gaussian tail,
// the c-optimal design of the readings that give TJ a 95 % interval, and the fixed waits of a run, shared
// with the benchmarks that set a run's time beside the least any schedule could take.
#pragma once

#include "BathtubFit.h"
#include "BenchSession.h"
#include "EyeTruth.h"
#include "GaussianTail.h"
#include "InstrumentModels.h"
#include "RunTimeEstimate.h"
#include "SurveyEyes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tj_bound {

constexpr double kTargetBER = 1e-12;
constexpr double kUpperBER = 1e-3;
// The deepest BER a schedule may read at. The designs found stop far above it: reading deeper costs more
// time for each error than it gives in information.
constexpr double kDeepestBER = 1e-16;
constexpr double kZ95 = 1.959963984540054;
// A delay whose share of the time is below this is not counted as one the design uses.
constexpr double kNegligibleShare = 1e-9;

using Vec3 = std::array<double, 3>;

inline double normalDensity(double z) {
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
inline EyeEdges edgesOf(const EyeParameters& p, KelvaneLibrary& kelvane) {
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
inline std::vector<double> gridOf(const GaussianEdge& edge, const EyeParameters& p, double bitPeriodPS) {
    std::vector<double> grid;
    const double centre = p.eyeCenterPS;
    for (double d = std::ceil(centre - bitPeriodPS / 2); d <= std::floor(centre + bitPeriodPS / 2); ++d) {
        const double ber = edge.berAt(d);
        if ((d - centre) * edge.side > 0 && ber <= kUpperBER && ber >= kDeepestBER)
            grid.push_back(d);
    }
    return grid;
}

inline double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// x with [c0 c1 c2] x = g (as columns), by Cramer's rule; false when the columns are nearly dependent.
inline bool solveColumns(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& g, Vec3& x) {
    const double det = dot(c0, cross(c1, c2));
    const double scale = std::sqrt(dot(c0, c0) * dot(c1, c1) * dot(c2, c2));
    if (!(std::fabs(det) > 1e-12 * scale))
        return false;
    x = {dot(g, cross(c1, c2)) / det, dot(c0, cross(g, c2)) / det, dot(c0, cross(c1, g)) / det};
    return true;
}

// x with [r0; r1; r2] x = b (as rows).
inline bool solveRows(const Vec3& r0, const Vec3& r1, const Vec3& r2, const Vec3& b, Vec3& x) {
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

inline EdgeDesign designEdge(const GaussianEdge& edge, const std::vector<double>& grid, double rateHz) {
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
inline double tjVariance(const EyeEdges& e, double rateHz, const std::vector<double>& leftDelays,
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
inline double preparationSeconds(const SurveyEye& eye, KelvaneLibrary& kelvane) {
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

// The least instrument time of a run that gives TJ a 95 % interval of +-`halfWidthPS`: the counting time
// of the optimal design, and the fixed waits (the preparation, a settle at each delay and a gate poll at
// each delay counted longer than a heartbeat) with the accumulations on top.
struct Bound {
    double countingSec = 0;
    double waitsSec = 0;
    double totalSec = 0;
};

inline Bound boundFor(const EdgeDesign& left, const EdgeDesign& right, double heartbeatSec,
                      double preparationSec, double halfWidthPS) {
    const double l1 = left.l1 + right.l1;
    Bound b;
    b.countingSec = l1 * l1 * (kZ95 / halfWidthPS) * (kZ95 / halfWidthPS);
    // A delay whose time fits in one heartbeat is a delta reading, counted during the settle; a longer one
    // is an accumulation, whose counting comes on top of the waits.
    double accumulated = 0;
    b.waitsSec = preparationSec;
    for (const EdgeDesign* d : {&left, &right})
        for (const double lambda : d->lambda) {
            const double seconds = b.countingSec * std::fabs(lambda) / l1;
            b.waitsSec += RunTimeEstimate::kDeltaReadingSec;
            if (seconds > heartbeatSec) {
                b.waitsSec += RunTimeEstimate::kGatePollSec;
                accumulated += seconds;
            }
        }
    b.totalSec = b.waitsSec + accumulated;
    return b;
}

// An instrument time as the benchmarks' tables print it: ms below a second, then s, and min from
// `minutesFromSec` on, h from an hour.
inline std::string duration(double seconds, double minutesFromSec = 60) {
    char text[32];
    if (seconds < 1)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else if (seconds < minutesFromSec)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%.1f min", seconds / 60);
    else
        std::snprintf(text, sizeof text, "%.2f h", seconds / 3600);
    return text;
}

} // namespace tj_bound
