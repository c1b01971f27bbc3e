// SPDX-License-Identifier: MIT
// 95 % intervals for the jitter figures by a parametric bootstrap.
#include "FitIntervals.h"

#include "BathtubFit.h"
#include "FitResults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

// A BER this many times the delta threshold is read as a delta: its delta reading, counting at least
// ten times the threshold's errors, does not fall below the threshold.
constexpr double kDeltaCertainAbove = 10;

// Where the figures of one resample go, and whether it gave any.
struct Figures {
    double tj, dj, rjSigma, eyeOpening;
};

// The p-quantile of sorted values, linear between ranks.
double quantile(const std::vector<double>& sorted, double p) {
    const double at = p * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(at));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

Interval interval(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {quantile(values, 0.025), quantile(values, 0.975)};
}

double leastCount(double ber, const MeasurementRecord& r, const HeartbeatRange& heartbeats,
                  double thresholdShortest, double thresholdLongest) {
    const SetupParameters& s = r.setup;
    const double perSecond = ber * r.Frequency;
    double least = 0;
    if (ber >= thresholdShortest) {
        // A delta over a heartbeat, the shortest giving the fewest. Near the threshold a delta reading
        // may itself have fallen below it, and an accumulation taken over.
        least = perSecond * heartbeats.shortestSec;
        if (ber < kDeltaCertainAbove * thresholdShortest)
            least = std::min(least, static_cast<double>(s.errorsPerPoint));
    } else {
        // An accumulation, cut short by its time limit, or a delta over a longer heartbeat.
        least = std::min(static_cast<double>(s.errorsPerPoint), perSecond * s.maxAccumTimeSec);
        if (ber >= thresholdLongest)
            least = std::min(least, perSecond * heartbeats.longestSec);
    }
    return std::max(1.0, least);
}

// Poisson draws for one mean, bounded in time for any mean. A small mean is drawn by inversion from one
// uniform number, the many accumulated readings of a scan being that cheap; a large one by the library's
// rejection method; a huge one, where the library's integer count would overflow and its draw never
// return, by the normal law the Poisson law approaches, rounded and kept at zero or above.
struct PoissonDraw {
    static constexpr double kLargeMean = 30;
    static constexpr double kHugeMean = 1e9;
    double mean;
    double expMinusMean;
    std::optional<std::poisson_distribution<long long>> large;
    std::optional<std::normal_distribution<double>> huge;

    explicit PoissonDraw(double m) : mean(m), expMinusMean(std::exp(-m)) {
        if (m > kHugeMean)
            huge.emplace(m, std::sqrt(m));
        else if (m > kLargeMean)
            large.emplace(m);
    }
    double draw(std::mt19937_64& random) {
        if (huge)
            return std::max(0.0, std::round((*huge)(random)));
        if (large)
            return static_cast<double>((*large)(random));
        const double u = static_cast<double>(random() >> 11) * 0x1.0p-53;
        long long k = 0;
        double p = expMinusMean;
        double cumulative = p;
        while (u > cumulative && p > 0) {
            ++k;
            p *= mean / static_cast<double>(k);
            cumulative += p;
        }
        return static_cast<double>(k);
    }
};

std::vector<std::optional<PoissonDraw>>
poissonDraws(const double (&table)[kPointTableRows][3], int count,
             const std::array<ReadingCounts, kPointTableRows>& counts) {
    std::vector<std::optional<PoissonDraw>> draws(static_cast<size_t>(std::min(count, kPointTableRows)));
    for (size_t i = 0; i < draws.size(); ++i)
        if (counts[i].errors > 0 && table[i][1] > 0)
            draws[i].emplace(counts[i].errors);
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
            const double ber = table[i][1];
            const double least = leastCount(ber, r, heartbeats, shortest, longest);
            to[static_cast<size_t>(i)] = {least, ber > 0 ? least / ber : 0, false};
        }
    };
    fill(counts.left, r.leftEdgePoints, r.leftPointCount);
    fill(counts.right, r.rightEdgePoints, r.rightPointCount);
    return counts;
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
    std::mt19937_64 random(seed);
    MeasurementRecord resampled = record;
    BathtubFit bathtubFit(kelvane);

    // One draw per point, set up once: setting a distribution up costs more than drawing from it.
    auto leftDraws = poissonDraws(record.leftEdgePoints, record.leftPointCount, counts.left);
    auto rightDraws = poissonDraws(record.rightEdgePoints, record.rightPointCount, counts.right);
    const auto resample = [&](double(&to)[kPointTableRows][3], const double(&from)[kPointTableRows][3],
                              std::vector<std::optional<PoissonDraw>>& draws) {
        for (size_t i = 0; i < draws.size(); ++i)
            if (draws[i])
                to[i][1] = from[i][1] * draws[i]->draw(random) / draws[i]->mean;
    };

    std::vector<double> tj, dj, rj, eye;
    for (int k = 0; k < resamples; ++k) {
        resampled = record;
        resample(resampled.leftEdgePoints, record.leftEdgePoints, leftDraws);
        resample(resampled.rightEdgePoints, record.rightEdgePoints, rightDraws);
        const FitOutcome outcome = bathtubFit.fit(resampled, method, false, counts);
        const FitResults& fit = outcome.results;
        if (!outcome.hasFigures() || !std::isfinite(fit.totalJitterPS)) {
            ++result.failed;
            continue;
        }
        tj.push_back(fit.totalJitterPS);
        dj.push_back(fit.deterministicJitterPS);
        rj.push_back(fit.randomJitterSigmaPS);
        eye.push_back(fit.eyeOpeningPS);
    }
    if (tooManyFailed(result.failed, resamples) || tj.empty()) {
        result.reason = std::to_string(result.failed) + " of " + std::to_string(resamples) +
                        " resamples could not be fitted; more than 5 % leave the interval unknown";
        return result;
    }
    result.available = true;
    result.totalJitterPS = interval(tj);
    result.deterministicJitterPS = interval(dj);
    result.randomJitterSigmaPS = interval(rj);
    result.eyeOpeningPS = interval(eye);
    return result;
}
