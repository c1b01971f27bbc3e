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

ReadingCounts leastCount(double ber, const MeasurementRecord& r, const HeartbeatRange& heartbeats,
                         double thresholdShortest, double thresholdLongest) {
    const SetupParameters& s = r.setup;
    const double perSecond = ber * r.Frequency;
    double least = 0;
    bool gated = false;
    if (ber >= thresholdShortest) {
        // A delta over a heartbeat, the shortest giving the fewest. Near the threshold a delta reading
        // may itself have fallen below it, and an accumulation taken over.
        least = perSecond * heartbeats.shortestSec;
        if (ber < kDeltaCertainAbove * thresholdShortest)
            least = std::min(least, static_cast<double>(s.errorsPerPoint));
    } else {
        // An accumulation, cut short by its time limit, or a delta over a longer heartbeat. One that no
        // heartbeat resolves and that had the time to count its errors was ended by them.
        least = std::min(static_cast<double>(s.errorsPerPoint), perSecond * s.maxAccumTimeSec);
        if (ber >= thresholdLongest)
            least = std::min(least, perSecond * heartbeats.longestSec);
        else
            gated = least == s.errorsPerPoint;
    }
    least = std::max(1.0, least);
    return {least, ber > 0 ? least / ber : 0, gated};
}

// How one point's BER is drawn again, the way it was measured: a gated reading by inverse sampling (its
// errors fixed, the bits they took drawn from a Gamma law), any other by the errors of its fixed bits
// (Poisson). Either gives the factor the point's BER is multiplied by.
class ReadingDraw {
public:
    explicit ReadingDraw(const ReadingCounts& counts) : m_errors(counts.errors) {
        if (counts.gated) {
            m_bits.emplace(counts.errors);
            m_centre = std::exp(digamma(counts.errors));
        } else {
            m_count.emplace(counts.errors);
        }
    }
    double factor(std::mt19937_64& random) {
        if (m_bits)
            return m_centre / (*m_bits)(random);
        return (*m_count)(random) / m_errors;
    }

private:
    double m_errors;
    // The bits are drawn with the scale that centres the logarithm of the resampled BER on the reading's
    // own (a fit weighs the points' BERs on a logarithmic scale): the mean of ln(1 / Gamma(k)) is
    // -digamma(k), so the bits are drawn in units of the reading's bits over exp(digamma(k)), a little
    // below k. Drawn in units of bits / k instead, every resampled point would read higher by about
    // 1 / (2k) in the logarithm, as the reading itself does against the eye's own BER, and the figure
    // would sit off the centre of its resamples.
    double m_centre = 1;
    std::optional<GammaDraw> m_bits; // in units of the bits the reading took
    std::optional<PoissonDraw> m_count;
};

std::vector<std::optional<ReadingDraw>>
readingDraws(const double (&table)[kPointTableRows][3], int count,
             const std::array<ReadingCounts, kPointTableRows>& counts) {
    std::vector<std::optional<ReadingDraw>> draws(static_cast<size_t>(std::min(count, kPointTableRows)));
    for (size_t i = 0; i < draws.size(); ++i)
        if (counts[i].errors > 0 && table[i][1] > 0)
            draws[i].emplace(counts[i]);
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
    std::mt19937_64 random(seed);
    MeasurementRecord resampled = record;
    BathtubFit bathtubFit(kelvane);

    // One draw per point, set up once: setting a distribution up costs more than drawing from it.
    auto leftDraws = readingDraws(record.leftEdgePoints, record.leftPointCount, counts.left);
    auto rightDraws = readingDraws(record.rightEdgePoints, record.rightPointCount, counts.right);
    const auto resample = [&](double(&to)[kPointTableRows][3], const double(&from)[kPointTableRows][3],
                              std::vector<std::optional<ReadingDraw>>& draws) {
        for (size_t i = 0; i < draws.size(); ++i)
            if (draws[i])
                to[i][1] = from[i][1] * draws[i]->factor(random);
    };
    for (int k = 0; k < resamples; ++k) {
        resampled = record;
        resample(resampled.leftEdgePoints, record.leftEdgePoints, leftDraws);
        resample(resampled.rightEdgePoints, record.rightEdgePoints, rightDraws);
        const FitOutcome outcome = bathtubFit.fit(resampled, method, false, counts);
        const FitResults& fit = outcome.results;
        if (!outcome.hasFigures() || !std::isfinite(fit.totalJitterPS)) {
            ++figures.failed;
            continue;
        }
        figures.tj.push_back(fit.totalJitterPS);
        figures.dj.push_back(fit.deterministicJitterPS);
        figures.rj.push_back(fit.randomJitterSigmaPS);
        figures.eye.push_back(fit.eyeOpeningPS);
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
    result.totalJitterPS = interval(std::move(figures.tj));
    result.deterministicJitterPS = interval(std::move(figures.dj));
    result.randomJitterSigmaPS = interval(std::move(figures.rj));
    result.eyeOpeningPS = interval(std::move(figures.eye));
    return result;
}
