// SPDX-License-Identifier: MIT
// 95 % intervals for the jitter figures by a parametric bootstrap.
#include "FitIntervals.h"

#include "BathtubFit.h"
#include "CountDraw.h"
#include "CountInterval.h"
#include "FitResults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace {

// A BER this many times the delta threshold is read as a delta: its delta reading, counting at least
// ten times the threshold's errors, does not fall below the threshold.
constexpr double kDeltaCertainAbove = 10;

// The p-quantile of sorted values, linear between ranks.
double quantile(const std::vector<double>& sorted, double p) {
    const double at = p * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(at));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

// The share of resamples each end of an interval leaves out: 2.5 % for a 95 % interval. A file's
// interval leaves out 2 %: its counts are the fewest its points can have had, yet where they equal a
// run's, the percentiles of a thousand resamples still move by a percent or so of the width, and the
// interval is to be no narrower than the run's own.
constexpr double kTailShare = 0.025;
constexpr double kFileTailShare = 0.02;

// The percentile interval of `values`, stretched to take in `value`, the points' own figure: where the
// fit's error is skewed (a density the points hardly fix, a bound that holds it) the resamples can lie
// all to one side of it, and an interval that leaves out the figure it qualifies says nothing useful.
Interval interval(std::vector<double> values, double tail, double value) {
    std::sort(values.begin(), values.end());
    Interval i{quantile(values, tail), quantile(values, 1 - tail)};
    if (std::isfinite(value)) {
        i.low = std::min(i.low, value);
        i.high = std::max(i.high, value);
    }
    return i;
}

ReadingCounts leastCount(double ber, const MeasurementRecord& r, const HeartbeatRange& heartbeats,
                         double thresholdShortest, double thresholdLongest) {
    const SetupParameters& s = r.setup;
    const double perSecond = ber * r.Frequency;
    // An accumulation counts errorsPerPoint errors and is ended by them (gated), unless its time runs
    // out first.
    const double accumulated = std::min(static_cast<double>(s.errorsPerPoint), perSecond * s.maxAccumTimeSec);
    const bool accumulationGated = accumulated == s.errorsPerPoint;
    double least = 0;
    bool gated = false;
    // A reading that may have been either takes the one with fewer errors; with as many, the gated one,
    // as a run would have counted it.
    const auto orAccumulation = [&] {
        if (accumulated <= least) {
            least = accumulated;
            gated = accumulationGated;
        }
    };
    if (ber >= thresholdShortest) {
        // A delta over a heartbeat, the shortest giving the fewest. Near the threshold a delta reading
        // may itself have fallen below it, and an accumulation taken over.
        least = perSecond * heartbeats.shortestSec;
        if (ber < kDeltaCertainAbove * thresholdShortest)
            orAccumulation();
    } else {
        // An accumulation, or where a longer heartbeat resolves the BER, a delta over it.
        least = ber >= thresholdLongest ? perSecond * heartbeats.longestSec : accumulated;
        orAccumulation();
    }
    least = std::max(1.0, least);
    return {least, ber > 0 ? least / ber : 0, gated};
}

// How one point's BER is drawn again, the way it was measured: a gated reading by inverse sampling (its
// errors fixed, the bits they took drawn from a Gamma law), any other by the errors of its fixed bits
// (Poisson). Either gives the factors the point's BER is multiplied by, one per resample.
//
// Each resample takes the law once from each of as many equal slices of probability, in an order that a
// generator of the point's own shuffles (seeded by the bootstrap's seed and the point's place): the
// intervals carry no noise of their own draws beyond the pairing of the points, and a point measured
// alike resamples alike in any record. Two records whose counts differ in a few points (a run's and the
// same points read back from its log) then differ in their intervals by those points alone, each slice
// of a point with fewer errors lying further out than the same slice with more.
class PointFactors {
public:
    // The factors of a law at the slices, ascending, shared by the points measured alike.
    using Laws = std::map<std::pair<bool, double>, std::vector<double>>;

    PointFactors(const ReadingCounts& counts, int resamples, uint64_t seed, int side, size_t index,
                 Laws& laws) {
        std::vector<double>& law = laws[{counts.gated, counts.errors}];
        if (law.empty())
            law = counts.gated ? bitsFactors(counts.errors, resamples)
                               : errorsFactors(counts.errors, resamples);
        m_factors = &law;
        m_order.resize(law.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        std::seed_seq place{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                            static_cast<uint32_t>(side), static_cast<uint32_t>(index)};
        std::mt19937_64 random(place);
        std::shuffle(m_order.begin(), m_order.end(), random);
    }
    double factor(int resample) const { return (*m_factors)[m_order[static_cast<size_t>(resample)]]; }

private:
    // A gated reading's bits, drawn with the scale that centres the logarithm of the resampled BER on the
    // reading's own (a fit weighs the points' BERs on a logarithmic scale): the mean of ln(1 / Gamma(k))
    // is -digamma(k), so the bits are drawn in units of the reading's bits over exp(digamma(k)), a little
    // below k. Drawn in units of bits / k instead, every resampled point would read higher by about
    // 1 / (2k) in the logarithm, as the reading itself does against the eye's own BER, and the figure
    // would sit off the centre of its resamples.
    static std::vector<double> bitsFactors(double errors, int n) {
        std::vector<double> f = gammaQuantiles(errors, n);
        const double centre = std::exp(digamma(errors));
        for (double& x : f)
            x = centre / x;
        // Ascending as the other law's: the same slice of every point reads low, or high, alike.
        std::reverse(f.begin(), f.end());
        return f;
    }
    static std::vector<double> errorsFactors(double errors, int n) {
        std::vector<double> f = poissonQuantiles(errors, n);
        for (double& x : f)
            x /= errors;
        return f;
    }

    const std::vector<double>* m_factors = nullptr;
    std::vector<size_t> m_order;
};

std::vector<std::optional<PointFactors>>
pointFactors(const double (&table)[kPointTableRows][3], int count,
             const std::array<ReadingCounts, kPointTableRows>& counts, int resamples, uint64_t seed, int side,
             PointFactors::Laws& laws) {
    std::vector<std::optional<PointFactors>> draws(static_cast<size_t>(std::min(count, kPointTableRows)));
    for (size_t i = 0; i < draws.size(); ++i)
        if (counts[i].errors > 0 && table[i][1] > 0)
            draws[i].emplace(counts[i], resamples, seed, side, i, laws);
    return draws;
}

} // namespace

bool tooManyFailed(int failed, int resamples) {
    return failed * 20 > resamples;
}

ErrorCounts leastErrorCounts(const MeasurementRecord& r, const HeartbeatRange& heartbeats,
                             KelvaneLibrary& kelvane) {
    ErrorCounts counts;
    const int32_t errors = r.setup.errorsPerPoint;
    const double shortest = kelvane.MinBERPerHeartbeat(errors, r.Frequency, heartbeats.shortestSec);
    const double longest = kelvane.MinBERPerHeartbeat(errors, r.Frequency, heartbeats.longestSec);
    const auto fill = [&](std::array<ReadingCounts, kPointTableRows>& to,
                          const double(&table)[kPointTableRows][3], int16_t count) {
        for (int i = 0; i < std::min<int>(count, kPointTableRows); ++i) {
            to[static_cast<size_t>(i)] = leastCount(table[i][1], r, heartbeats, shortest, longest);
        }
    };
    fill(counts.left, r.leftEdgePoints, r.leftPointCount);
    fill(counts.right, r.rightEdgePoints, r.rightPointCount);
    return counts;
}

BootstrapFigures bootstrapFigures(const MeasurementRecord& record, const ErrorCounts& counts,
                                  const FitMethod& method, KelvaneLibrary& kelvane, int resamples,
                                  uint64_t seed) {
    BootstrapFigures figures;
    MeasurementRecord resampled = record;
    BathtubFit bathtubFit(kelvane);

    // Each point's factors, set up once: a law's slices cost more than the resamples that take them.
    PointFactors::Laws laws;
    const auto leftFactors =
        pointFactors(record.leftEdgePoints, record.leftPointCount, counts.left, resamples, seed, 0, laws);
    const auto rightFactors =
        pointFactors(record.rightEdgePoints, record.rightPointCount, counts.right, resamples, seed, 1, laws);
    // Each resample's density search starts where the points' own fit found it: a few steps instead of
    // a search from afar.
    const FitOutcome base = bathtubFit.fit(record, method, false, counts);
    if (base.hasFigures())
        figures.base = base.results;
    for (int k = 0; k < resamples; ++k) {
        resampled = record;
        for (auto [to, from, factors] :
             {std::tuple{&resampled.leftEdgePoints, &record.leftEdgePoints, &leftFactors},
              std::tuple{&resampled.rightEdgePoints, &record.rightEdgePoints, &rightFactors}})
            for (size_t i = 0; i < factors->size(); ++i)
                if (const auto& f = (*factors)[i])
                    (*to)[i][1] = (*from)[i][1] * f->factor(k);
        const FitOutcome outcome = bathtubFit.fit(resampled, method, false, counts, &base.results);
        const FitResults& fit = outcome.results;
        if (!outcome.hasFigures() || !std::isfinite(fit.totalJitterPS)) {
            ++figures.failed;
            continue;
        }
        figures.tj.push_back(fit.totalJitterPS);
        figures.dj.push_back(fit.deterministicJitterPS);
        figures.rj.push_back(fit.randomJitterSigmaPS);
        figures.eye.push_back(fit.eyeOpeningPS);
        if (method.densityFitted)
            figures.density.push_back((fit.leftDensity + fit.rightDensity) / 2);
    }
    return figures;
}

FitIntervals bootstrapIntervals(const MeasurementRecord& record, const ErrorCounts& counts,
                                const FitMethod& method, KelvaneLibrary& kelvane, int resamples,
                                uint64_t seed) {
    FitIntervals result;
    result.conservative = !counts.known;
    result.resamples = resamples;
    if (!(record.bitPeriodPS > 0) || record.leftPointCount < 1 || record.rightPointCount < 1) {
        result.reason = "no fit to resample";
        return result;
    }
    BootstrapFigures figures = bootstrapFigures(record, counts, method, kelvane, resamples, seed);
    result.failed = figures.failed;
    if (tooManyFailed(result.failed, resamples) || figures.tj.empty()) {
        result.reason = std::to_string(result.failed) + " of " + std::to_string(resamples) +
                        " resamples could not be fitted; more than 5 % leave the interval unknown";
        return result;
    }
    result.available = true;
    const double tail = counts.known ? kTailShare : kFileTailShare;
    const double none = std::numeric_limits<double>::quiet_NaN();
    const bool based = figures.base.has_value();
    const FitResults f = figures.base.value_or(FitResults{});
    result.totalJitterPS = interval(std::move(figures.tj), tail, based ? f.totalJitterPS : none);
    result.deterministicJitterPS =
        interval(std::move(figures.dj), tail, based ? f.deterministicJitterPS : none);
    result.randomJitterSigmaPS = interval(std::move(figures.rj), tail, based ? f.randomJitterSigmaPS : none);
    result.eyeOpeningPS = interval(std::move(figures.eye), tail, based ? f.eyeOpeningPS : none);
    if (!figures.density.empty()) {
        result.hasDensity = true;
        result.transitionDensity =
            interval(std::move(figures.density), tail, based ? (f.leftDensity + f.rightDensity) / 2 : none);
    }
    return result;
}
