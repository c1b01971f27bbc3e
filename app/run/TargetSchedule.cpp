// SPDX-License-Identifier: MIT
// Where to spend the next second of counting.
#include "TargetSchedule.h"

#include "GaussianTail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// 95 % of a normal figure lies within this many standard deviations.
constexpr double kNormal95 = 1.959963984540054;
// Steps the prediction of the time left takes at the most.
constexpr int kMostPredictedReadings = 5000;

// The standard normal density. Inside EdgeTail it is reached as ::density, because the member
// field of the same name hides it.
double density(double z) {
    return std::exp(-z * z / 2) / std::sqrt(2 * std::numbers::pi);
}

// Computes aᵀ M b, with M stored row by row.
double quadratic(const TailInformation& m, const std::array<double, 3>& a, const std::array<double, 3>& b) {
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sum += a[i] * m[3 * i + j] * b[j];
    return sum;
}

} // namespace

// z counts sigmas from the mean towards the eye: above the mean on the left edge, below it on the
// right. At delay = mean, z = 0 and Q = 0.5, so the BER is density / 4.
double EdgeTail::ber(double delayPS) const {
    const double z = (side == ScanEdge::Left ? delayPS - meanPS : meanPS - delayPS) / sigmaPS;
    return density / 2 * gaussianTail(z);
}

// Chain rule through z, with pdf = density/2·φ(z). ∂/∂mean is pdf·s/σ, ∂/∂σ is pdf·z/σ, and
// ∂/∂density is Q(z)/2.
std::array<double, 3> EdgeTail::gradient(double delayPS) const {
    const double s = side == ScanEdge::Left ? 1 : -1;
    const double z = s * (delayPS - meanPS) / sigmaPS;
    const double pdf = density / 2 * ::density(z);
    return {pdf * s / sigmaPS, pdf * z / sigmaPS, gaussianTail(z) / 2};
}

// Inverts ber: it solves Q(z) = 2·ber/density, then steps z sigmas from the mean, into the eye.
double EdgeTail::delayAt(double ber) const {
    const double z = gaussianTailInverse(2 * ber / density);
    return side == ScanEdge::Left ? meanPS + sigmaPS * z : meanPS - sigmaPS * z;
}

// Reads only the upper triangle (m[0], m[1], m[2], m[4], m[5], m[8]) and relies on symmetry,
// computing the inverse from the cofactors over the determinant.
std::optional<TailInformation> inverse(const TailInformation& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[8];
    const double c0 = d * f - e * e, c1 = c * e - b * f, c2 = b * e - c * d;
    const double det = a * c0 + b * c1 + c * c2;
    const double scale = std::fabs(a * d * f) + std::fabs(b * b * f) + std::fabs(c * c * d);
    // Singular means |det| is at most 1e-12 of the size of the determinant's main terms. A NaN det
    // also fails the negated comparison, and an infinite one fails isfinite.
    if (!(std::fabs(det) > 1e-12 * scale) || !std::isfinite(det))
        return std::nullopt;
    return TailInformation{c0 / det,
                           c1 / det,
                           c2 / det,
                           c1 / det,
                           (a * f - c * c) / det,
                           (b * c - a * e) / det,
                           c2 / det,
                           (b * c - a * e) / det,
                           (a * d - b * b) / det};
}

// Each edge's BER and gradient at every allowed delay are computed once here, because next weighs
// them on every call. The information matrix starts at zero, so tjVariance is infinite until
// addBits gives both edges a non-singular matrix.
TargetSchedule::TargetSchedule(const TargetPlan& plan, const EdgeTail& left, const EdgeTail& right,
                               std::vector<int> leftDelays, std::vector<int> rightDelays)
    : m_plan(plan), m_left{left, std::move(leftDelays), {}, {}, {}, {}, {}},
      m_right{right, std::move(rightDelays), {}, {}, {}, {}, {}} {
    for (Edge* e : {&m_left, &m_right}) {
        // TJ grows as the left edge's crossing of the limit moves right and the right edge's moves left.
        const EdgeTail& t = e->tail;
        // z is where the edge's tail reaches the extrapolation BER, so the edge crosses it at mean
        // ± σ·z.
        const double z = gaussianTailInverse(2 * plan.extrapolationBER / t.density);
        // From Q(z) = 2L/density, dz/d(density) = 2L / (density²·φ(z)). Scaled by σ, this is how
        // far the crossing moves per unit of density.
        const double dz = 2 * plan.extrapolationBER / (t.density * t.density * density(z));
        const double s = t.side == ScanEdge::Left ? 1 : -1;
        e->tjGradient = {s, z, t.sigmaPS * dz};
        for (const int d : e->delays) {
            e->bers.push_back(t.ber(d));
            e->gradients.push_back(t.gradient(d));
        }
    }
}

// A delay where the tail's BER is not positive, or a non-positive (or NaN) bit count, adds
// nothing. Counts are keyed by the delay rounded to whole ps, so they match next's integer delays.
void TargetSchedule::addBits(ScanEdge side, double delayPS, double bits) {
    Edge& e = edge(side);
    const double b = e.tail.ber(delayPS);
    if (!(b > 0) || !(bits > 0))
        return;
    e.bits[static_cast<int>(std::lround(delayPS))] += bits;
    const std::array<double, 3> g = e.tail.gradient(delayPS);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            e.information[3 * i + j] += bits * g[i] * g[j] / b;
}

// Sums the delta-method variance gᵀ J⁻¹ g of both edges, giving HUGE_VAL as soon as either matrix
// is singular.
double TargetSchedule::tjVariance() const {
    double variance = 0;
    for (const Edge* e : {&m_left, &m_right}) {
        const std::optional<TailInformation> inv = inverse(e->information);
        if (!inv)
            return HUGE_VAL;
        variance += quadratic(*inv, e->tjGradient, e->tjGradient);
    }
    return variance;
}

// Settling costs settleSec, and a gate costs its time plus one poll. For example, settleSec 0.5,
// gate 10 and gateExtraSec 1 cost 11.5 s, while gate 0 without settling costs 0.
double TargetSchedule::secondsOf(int gateSec, bool settles) const {
    return (settles ? m_plan.settleSec : 0) + (gateSec > 0 ? gateSec + m_plan.gateExtraSec : 0);
}

// Settling compares rate × heartbeat bits. A gate compares rate × (gate + extra), cut to
// gateErrorCap / ber when a cap is set: at 1e10 Hz, an 11 s gate is 1.1e11 bits, but a cap of 100
// errors at BER 1e-8 stops it at 1e10.
double TargetSchedule::bitsOf(double ber, int gateSec, bool settles) const {
    double bits = settles ? m_plan.rateHz * m_plan.heartbeatSec : 0;
    if (gateSec > 0) {
        const double open = m_plan.rateHz * (gateSec + m_plan.gateExtraSec);
        bits += m_plan.gateErrorCap > 0 && ber > 0 ? std::min(open, m_plan.gateErrorCap / ber) : open;
    }
    return bits;
}

// Tries every allowed delay on each edge with invertible information, with every offered gate. The
// variance drop of adding n bits is the rank-one update n·(gᵀJ⁻¹u)² / (1 + n·uᵀJ⁻¹u), with u =
// ∇BER/√BER.
std::optional<PlannedReading> TargetSchedule::next(std::optional<ScanEdge> currentSide, int currentDelayPS,
                                                   double enough) const {
    std::optional<PlannedReading> best, last;
    double bestRate = 0;
    const double variance = tjVariance();
    for (const Edge* e : {&m_left, &m_right}) {
        const std::optional<TailInformation> inv = inverse(e->information);
        if (!inv)
            continue;
        for (size_t k = 0; k < e->delays.size(); ++k) {
            const int d = e->delays[k];
            const double b = e->bers[k];
            // Delays where the tail predicts no errors, or a BER above the upper limit whose
            // readings would be rejected, are never planned.
            if (!(b > 0) || b > m_plan.shallowestBER)
                continue;
            const std::array<double, 3>& grad = e->gradients[k];
            std::array<double, 3> u{};
            for (int i = 0; i < 3; ++i)
                u[i] = grad[i] / std::sqrt(b);
            const double gu = quadratic(*inv, e->tjGradient, u), uu = quadratic(*inv, u, u);
            const bool same = currentSide == e->tail.side && currentDelayPS == d;
            const auto counted = e->bits.find(d);
            const double before = counted == e->bits.end() ? 0 : counted->second;
            for (const int gate : m_plan.gateSecs) {
                // At the delay already set, a gate runs without setting it again. Gate 0 is only
                // the delta-BER read itself, so it always settles.
                const bool settles = !same || gate == 0;
                const double bits = bitsOf(b, gate, settles);
                // Skipped unless the errors expected at this delay, counting bits already
                // compared, reach fewestErrors.
                if (b * (before + bits) < m_plan.fewestErrors)
                    continue;
                const double drop = bits * gu * gu / (1 + bits * uu);
                const double seconds = secondsOf(gate, settles);
                const PlannedReading reading{e->tail.side, d, gate, settles, seconds, drop};
                // The seconds > 0 test excludes a plan that costs nothing, whose rate would divide
                // by zero.
                if (seconds > 0 && drop / seconds > bestRate) {
                    bestRate = drop / seconds;
                    best = reading;
                }
                // With the default enough of 0, this picks only readings predicted to bring the
                // variance to zero or below.
                if (variance - drop <= enough && (!last || seconds < last->seconds))
                    last = reading;
            }
        }
    }
    // Prefers the shortest reading that is enough when it is shorter than the best-rate one, and
    // otherwise the best rate. Both are empty when no candidate passed.
    return last && best && last->seconds < best->seconds ? last : best;
}

void TargetSchedule::take(const PlannedReading& reading) {
    Edge& e = edge(reading.side);
    addBits(reading.side, reading.delayPS,
            bitsOf(e.tail.ber(reading.delayPS), reading.gateSec, reading.setsDelay));
}

// Plans on a copy, so this schedule's counts are untouched. The target variance is (halfWidth /
// 1.96)²: a half width of 1.96 ps means 1 ps².
double TargetSchedule::secondsTo(double halfWidthPS, double limitSec, std::optional<ScanEdge> side,
                                 int delayPS) const {
    TargetSchedule ahead = *this;
    const double variance = std::pow(halfWidthPS / kNormal95, 2);
    double seconds = 0;
    // Stops after kMostPredictedReadings steps or once the time reaches limitSec. Both cases, and
    // running out of readings, give limitSec.
    for (int i = 0; i < kMostPredictedReadings && seconds < limitSec; ++i) {
        if (ahead.tjVariance() <= variance)
            return seconds;
        const std::optional<PlannedReading> r = ahead.next(side, delayPS, variance);
        if (!r)
            break;
        seconds += r->seconds;
        ahead.take(*r);
        // Each planned reading becomes the current delay, so the next plan knows which delay need
        // not be set again.
        side = r->side;
        delayPS = r->delayPS;
    }
    return limitSec;
}
