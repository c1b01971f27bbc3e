// SPDX-License-Identifier: MIT
// How long a bathtub scan will take.
#include "RunTimeEstimate.h"

#include "CountInterval.h"
#include "GaussianTail.h"
#include "LogGamma.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Tail quantiles from here on stand for a BER too small to measure in any time.
constexpr double kDeepestQuantile = 38;
// The points of an edge that make its trend: enough to steady it, few enough to follow the bend of
// an edge with deterministic jitter.
constexpr size_t kTrendPoints = 4;
// Before the first point, the share of the eye's closure at the upper limit taken as random jitter.
constexpr double kRandomShareOfClosure = 0.5;
// An edge that goes on past a point at least this surely is taken to have been certain to.
constexpr double kCertain = 0.99;
// Steps of the fixed point that finds when an accumulation's counts decide it: each brings it a share
// ber / floor nearer, so readings near the floor are taken as undecided.
constexpr int kDecisionIterations = 30;
// Longer than this, a time is shown as "more than 100 hours".
constexpr double kLongestShownSec = 100 * 3600;

bool trendUsable(const ScanReading& r) {
    return r.verdict != ReadingVerdict::Failed && !r.noErrorsCounted && r.ber > 0 && r.ber < 0.5;
}

// Where a reading lies on the tail-quantile scale: one that counted no error, or failed, below every
// other, and one of 0.5 or more above.
double depthOf(const ScanReading& r) {
    if (r.verdict == ReadingVerdict::Failed || r.noErrorsCounted || !(r.ber > 0))
        return HUGE_VAL;
    return r.ber < 0.5 ? gaussianTailInverse(r.ber) : -HUGE_VAL;
}

// The chance that a Poisson count of mean `mean` is below `m`.
double poissonBelow(double m, double mean) {
    if (m > 50) // the normal approximation, with continuity correction
        return gaussianTail((mean - (m - 0.5)) / std::sqrt(mean));
    double sum = 0;
    for (int k = 0; k < m; ++k)
        sum += std::exp(k * std::log(mean) - mean - logGamma(k + 1.0));
    return std::min(1.0, sum);
}

} // namespace

RunTimeEstimate::RunTimeEstimate(const ScanPlan& plan) : m_plan(plan) {
    // A Gaussian edge that has reached the upper limit where the instrument measured the eye's edge.
    const double closurePS = (plan.bitPeriodPS - plan.eyeWidthPS) / 2;
    m_upperQuantile = plan.upperBER > 0 && plan.upperBER < 0.5 ? gaussianTailInverse(plan.upperBER) : 3;
    m_assumedSigmaPS =
        closurePS > 0 ? kRandomShareOfClosure * closurePS / m_upperQuantile : plan.bitPeriodPS / 50;
    if (!(m_assumedSigmaPS > 0))
        m_assumedSigmaPS = 1;
    const double slope = plan.stepPS / m_assumedSigmaPS;
    const double points = plan.stepPS > 0 ? std::ceil(plan.eyeWidthPS / 2 / plan.stepPS) : 1;
    const int edgePoints = pointsWithin(points, 1);
    const double nudge = plan.nudgesStartEdges ? kDeltaReadingSec : 0;
    m_expectedScanSec = 2 * (nudge + edgeRemainder(m_upperQuantile - slope, slope, edgePoints)) +
                        plan.betweenEdgesSec + kDeltaReadingSec;
    m_plannedScanSec = plannedScanSeconds(m_expectedScanSec, slope, edgePoints);
}

std::vector<RunTimeEstimate::Outcome> RunTimeEstimate::edgeOutcomes(double q, double slope,
                                                                    int points) const {
    std::vector<Outcome> outcomes;
    double seconds = 0;
    double reach = 1;
    for (int k = 1; k <= points && reach > 1e-6; ++k) {
        const double ber = gaussianTail(std::min(q + k * slope, kDeepestQuantile));
        seconds += pointSeconds(ber);
        const double goesOn = k < points ? continuation(ber) : 0;
        if (reach * (1 - goesOn) > 0)
            outcomes.push_back({seconds, reach * (1 - goesOn)});
        reach *= goesOn;
    }
    if (outcomes.empty())
        outcomes.push_back({seconds, 1});
    return outcomes;
}

double RunTimeEstimate::plannedScanSeconds(double expected, double slope, int points) const {
    // Where the whole-picosecond steps fall on the edge is not known before the first point: it may put a
    // point just above the lower limit, after which the edge goes on or not by chance, and the point after
    // it can cost a whole accumulation. Every position of the steps within one step counts alike, the
    // noise of each edge apart; the scan's time can then lie far apart in its outcomes.
    constexpr int kPhases = 8;
    const double fixed =
        2 * (m_plan.nudgesStartEdges ? kDeltaReadingSec : 0) + m_plan.betweenEdgesSec + kDeltaReadingSec;
    std::vector<Outcome> scans;
    for (int i = 0; i < kPhases; ++i) {
        // A searched start edge is where the BER reached the upper limit: the first point lies there, above
        // the points the expected time counts.
        const int above = m_plan.nudgesStartEdges ? 1 : 0;
        const double q = m_upperQuantile - (1 + above) * slope + (i + 0.5) / kPhases * slope;
        const std::vector<Outcome> edge =
            edgeOutcomes(q, slope, std::min(points + above, std::max(1, m_plan.pointsPerEdge)));
        for (const Outcome& first : edge)
            for (const Outcome& second : edge)
                if (first.chance * second.chance > 1e-12)
                    scans.push_back(
                        {fixed + first.seconds + second.seconds, first.chance * second.chance / kPhases});
    }
    // The time shown is the expected one where that is within a factor of two of the likeliest outcomes,
    // and otherwise the time nearest it that is. The likeliest: of all the spans from an outcome to four
    // times it, those that hold (within 1 %) the most chance; the times within a factor of two of both
    // ends of such a span are within a factor of two of all it holds.
    if (scans.empty())
        return expected;
    std::sort(scans.begin(), scans.end(),
              [](const Outcome& a, const Outcome& b) { return a.seconds < b.seconds; });
    double total = 0;
    for (const Outcome& o : scans)
        total += o.chance;
    struct Span {
        double held, low, high;
    };
    std::vector<Span> spans;
    double most = 0, held = 0;
    size_t end = 0;
    for (size_t start = 0; start < scans.size(); ++start) {
        for (; end < scans.size() && scans[end].seconds <= 4 * scans[start].seconds; ++end)
            held += scans[end].chance;
        spans.push_back({held, scans[end - 1].seconds / 2, 2 * scans[start].seconds});
        most = std::max(most, held);
        held -= scans[start].chance;
    }
    double estimate = expected;
    double nearest = HUGE_VAL;
    for (const Span& span : spans) {
        if (span.held < most - 0.01 * total)
            continue;
        const double candidate = std::clamp(expected, span.low, span.high);
        if (const double off = std::fabs(std::log(candidate / expected)); off < nearest) {
            nearest = off;
            estimate = candidate;
        }
    }
    return estimate;
}

double RunTimeEstimate::deltaSeconds() const {
    return m_deltaCount > 0 ? m_deltaSec / m_deltaCount : kDeltaReadingSec;
}

double RunTimeEstimate::gateExtraSeconds() const {
    return m_gateCount > 0 ? std::max(0.0, m_gateExtraSec / m_gateCount) : 0;
}

double RunTimeEstimate::gateSeconds(double ber, bool noErrorsCounted) const {
    // The gate is read once a second: it is seen closed at the first reading after the errors were
    // counted, half a second late on average and never before the first second; one that ran out of
    // time is seen a reading after the maximum.
    const double counting =
        ber > 0 && !noErrorsCounted ? m_plan.errorsPerPoint / (ber * m_plan.rateHz) : HUGE_VAL;
    const double decided = decidedSeconds(noErrorsCounted ? 0 : ber);
    if (counting >= m_plan.maxAccumTimeSec)
        return std::min(decided, m_plan.maxAccumTimeSec + kGatePollSec);
    return std::min(decided,
                    std::max(kGatePollSec, std::max(m_plan.heartbeatSec, counting) + kGatePollSec / 2));
}

double RunTimeEstimate::decidedSeconds(double ber) const {
    // The counts prove the BER below the floor once the bits outgrow the upper bound of what they counted
    // (-ln(0.05) / floor of them for no error); the poll after that sees it, from the first second on.
    const double floor = m_plan.decidedBelowBER;
    if (!(floor > 0) || !(ber < floor) || !(m_plan.rateHz > 0))
        return HUGE_VAL;
    double t = 0;
    for (int i = 0; i < kDecisionIterations && t <= m_plan.maxAccumTimeSec; ++i)
        t = gammaQuantile(0.95, ber * m_plan.rateHz * t + 1) / (floor * m_plan.rateHz);
    return t <= m_plan.maxAccumTimeSec ? std::max(kGatePollSec, std::ceil(t / kGatePollSec) * kGatePollSec)
                                       : HUGE_VAL;
}

double RunTimeEstimate::pointSeconds(double ber) const {
    if (ber >= m_plan.heartbeatBER)
        return deltaSeconds();
    return deltaSeconds() + gateSeconds(ber, false) + gateExtraSeconds();
}

double RunTimeEstimate::continuation(double ber) const {
    if (ber >= m_plan.heartbeatBER)
        return ber < m_plan.lowerBER ? 0 : 1;
    // An accumulation ends the edge when it reads below the lower limit or counts no error: its gate
    // closes after errorsPerPoint errors, or runs out after the maximum time with what it counted.
    const double errorsPerSec = ber * m_plan.rateHz;
    const double n = m_plan.errorsPerPoint;
    const double window = m_plan.maxAccumTimeSec + kGatePollSec;
    const double belowLimitAfter = m_plan.lowerBER > 0 ? n / (m_plan.lowerBER * m_plan.rateHz) : HUGE_VAL;
    if (belowLimitAfter < window || m_plan.timeOutEndsEdge) // closing later reads below the limit
        return 1 - poissonBelow(n, errorsPerSec * std::min(belowLimitAfter, window));
    const double fewest = std::min(n, std::max(1.0, std::ceil(m_plan.lowerBER * m_plan.rateHz * window)));
    return 1 - poissonBelow(fewest, errorsPerSec * window);
}

double RunTimeEstimate::edgeRemainder(double q, double slope, int points) const {
    double seconds = 0;
    double reach = 1; // the chance that the edge gets to the next point
    for (int k = 1; k <= points && reach > 1e-6; ++k) {
        const double ber = gaussianTail(std::min(q + k * slope, kDeepestQuantile));
        seconds += reach * pointSeconds(ber);
        reach *= continuation(ber);
    }
    return seconds;
}

RunTimeEstimate::Trend RunTimeEstimate::trendAt(const std::vector<ScanReading>& points, size_t at) const {
    // A straight line through the tail quantiles of the last usable points up to `at`, against their
    // number; the slope of the plan where they do not make a falling one.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = at + 1; i-- > 0 && n < kTrendPoints;) {
        if (!trendUsable(points[i]))
            continue;
        const double x = points[i].index, y = gaussianTailInverse(points[i].ber);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double x = points[at].index;
    const double slope = n >= 2 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
    if (slope > 0)
        return {(sy + slope * (x * n - sx)) / n, slope};
    const double planned = m_plan.stepPS / m_assumedSigmaPS;
    if (trendUsable(points[at]))
        return {gaussianTailInverse(points[at].ber), planned};
    return {n > 0 ? sy / n + planned : m_upperQuantile, planned};
}

int RunTimeEstimate::pointsWithin(double points, int fewest) const {
    // Whatever an instrument reported of the eye, an edge has from `fewest` up to the point limit.
    return points > fewest ? static_cast<int>(std::min<double>(points, m_plan.pointsPerEdge)) : fewest;
}

int RunTimeEstimate::pointsAfter(const ScanReading& r) const {
    const double toCentre = (r.edge == ScanEdge::Left ? 1 : -1) * (m_plan.eyeCenterPS - r.delayPS);
    const double byCentre = m_plan.stepPS > 0 ? std::ceil(toCentre / m_plan.stepPS) - 1 : 0;
    return std::min(pointsWithin(byCentre, 0), std::max(0, m_plan.pointsPerEdge - 1 - r.index));
}

std::optional<double> RunTimeEstimate::mirroredRemainder(const ScanReading& last) const {
    if (!trendUsable(last))
        return std::nullopt;
    // The first edge's points deeper than this one, the one that straddles it in part, then the end
    // the first edge could have had.
    const double q = gaussianTailInverse(last.ber);
    for (size_t j = 0; j < m_mirrorPoints; ++j) {
        const double here = depthOf(m_firstEdgePoints[j]);
        if (!(here > q))
            continue;
        double seconds = m_mirrorTailSec;
        for (size_t i = j; i < m_mirrorPoints; ++i)
            seconds += m_firstEdgePoints[i].seconds;
        if (j > 0 && std::isfinite(here)) {
            const double before = depthOf(m_firstEdgePoints[j - 1]);
            if (std::isfinite(before) && here > before)
                seconds -= (q - before) / (here - before) * m_firstEdgePoints[j].seconds;
        }
        return seconds;
    }
    return std::nullopt; // deeper than the first edge went for certain
}

void RunTimeEstimate::firstEdgeEnded() {
    // The first edge as the second one is expected to repeat it: its points as measured up to the
    // first whose successor was a matter of chance (a count near the lower limit, or none at all),
    // then the expected rest from there rather than the end it happened to have.
    m_firstEdgePoints = m_edge;
    const std::vector<ScanReading>& points = m_firstEdgePoints;
    m_mirrorPoints = points.size();
    m_mirrorTailSec = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Trend t = trendAt(points, i);
        const int after = pointsAfter(points[i]);
        const double goesOn = after > 0 ? continuation(gaussianTail(std::min(t.q, kDeepestQuantile))) : 0;
        if (goesOn < kCertain) {
            m_mirrorPoints = i + 1;
            m_mirrorTailSec = goesOn * edgeRemainder(t.q, t.slope, after);
            break;
        }
    }
    m_mirroredEdgeSec = m_mirrorTailSec;
    for (size_t i = 0; i < m_mirrorPoints; ++i)
        m_mirroredEdgeSec += points[i].seconds;
}

double RunTimeEstimate::beforeFirstPoint() const {
    return m_plannedScanSec;
}

void RunTimeEstimate::add(const ScanReading& r) {
    if (r.edge == ScanEdge::Right && m_firstEdge) {
        m_firstEdge = false;
        if (!m_edgeEnded) // stopped short of an end of its own
            firstEdgeEnded();
        m_edge.clear();
    }
    if (r.verdict != ReadingVerdict::Failed) {
        if (r.kind == ReadingKind::Delta) {
            m_deltaSec += r.seconds;
            ++m_deltaCount;
        } else {
            m_gateExtraSec += r.seconds - deltaSeconds() - gateSeconds(r.ber, r.noErrorsCounted);
            ++m_gateCount;
        }
    }
    m_edge.push_back(r);
    m_edgeEnded = r.verdict == ReadingVerdict::Failed || r.noErrorsCounted || r.ber < m_plan.lowerBER ||
                  pointsAfter(r) == 0;
    if (m_firstEdge && m_edgeEnded)
        firstEdgeEnded();
}

double RunTimeEstimate::secondsLeft() const {
    if (m_edge.empty())
        return beforeFirstPoint();
    const ScanReading& last = m_edge.back();
    const auto edgeLeft = [&] {
        if (m_edgeEnded)
            return 0.0;
        const Trend t = trendAt(m_edge, m_edge.size() - 1);
        return edgeRemainder(t.q, t.slope, pointsAfter(last));
    };
    if (m_firstEdge) {
        const double left = edgeLeft();
        const double nudge = m_plan.nudgesStartEdges ? deltaSeconds() : 0;
        double mirrored = m_mirroredEdgeSec;
        if (!m_edgeEnded) {
            mirrored = left;
            for (const ScanReading& r : m_edge)
                mirrored += r.seconds;
        }
        return left + m_plan.betweenEdgesSec + nudge + mirrored + deltaSeconds();
    }
    if (m_edgeEnded)
        return deltaSeconds();
    const std::optional<double> mirrored = mirroredRemainder(last);
    return (mirrored ? *mirrored : edgeLeft()) + deltaSeconds();
}

std::string timeLeftText(double seconds, bool beforeFirstPoint) {
    if (!(seconds < kLongestShownSec)) // NaN too, though no estimate gives one
        return beforeFirstPoint ? "the run takes more than 100 hours" : "more than 100 hours left";
    const long whole = std::lround(std::max(0.0, seconds));
    const long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    char text[48];
    if (h > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", m, s);
    return beforeFirstPoint ? std::string("the run takes about ") + text
                            : std::string("about ") + text + " left";
}

double countedDownTimeLeft(double estimateSec, double estimatedAtSec, double nowSec) {
    return std::max(0.0, estimateSec - (nowSec - estimatedAtSec));
}
