// SPDX-License-Identifier: MIT
// The bathtub fit: measured edge points to Gaussian edges, the fitted curve and the jitter figures.
#include "BathtubFit.h"

#include "CheckedMath.h"
#include "CountInterval.h"
#include "GaussianTail.h"
#include "NumberFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

namespace {

constexpr double kCoeffOfDetWarning = 0.94;
constexpr int kCurvePoints = 200;
// The density-fitted fit may find more than every bit a transition: counting noise on an eye whose
// density is near 1 scatters the estimate both ways, and a search stopped at 1 would pull it low.
constexpr double kHighestFittedDensity = 2;

// One edge's rows that take part in the regression, in scan order.
struct Edge {
    double x[kPointTableRows] = {}; // delay, ps
    double q[kPointTableRows] = {}; // tail quantile of the BER
    double ber[kPointTableRows] = {};
    double errors[kPointTableRows] = {}; // errors counted for the point; 1 where no count is known
    int n = 0;                           // rows with a non-zero BER
    int nUpToMinimum = 0;                // of those, the rows up to and including the lowest BER
    double lastDelayPS = 0;              // delay of the last row of the table
    int16_t countWithoutTrailingZeros = 0;
};

// One fit of one record: the arithmetic of FitOutcome, with the record and method at hand.
class Fitting {
public:
    Fitting(const MeasurementRecord& record, const FitMethod& method, const ErrorCounts& counts,
            KelvaneLibrary& kelvane, FitOutcome& outcome)
        : m_record(record), m_method(method), m_counts(counts), m_kelvane(kelvane), m_outcome(outcome),
          m_fit(outcome.results) {}

    // False when it stopped on a fault, which it added to the messages.
    bool run(bool warnings);
    // Eye opening, TJ, DJ and RJ from the intersects. An arithmetic fault goes to the caller.
    void jitterFigures();

private:
    Edge passEdge(const double (&table)[kPointTableRows][3], int16_t count,
                  const std::array<ReadingCounts, kPointTableRows>& counts);
    // The straight line of each edge at the method's own density (or the library's Q).
    bool fitLines(const Edge& left, const Edge& right, bool endsMeet, bool warnings);
    bool fitDensity(const Edge& edge, int n, const char* side, double& mean, double& sigma, double& density,
                    double& r2, bool warnings);
    bool regress(const Edge& edge, int n, const char* side, double& intercept, double& slope, double& r2,
                 bool warnings);
    void fittedCurve(std::vector<ChartPoint>& curve, double startPS, int direction, double& intersectPS,
                     double& intersectUI);
    double bathtub(double x);
    // Where the exact fitted curve falls to `limit` between `above` (curve above it) and `below`, ps.
    double crossing(double above, double below, double limit);
    double qOf(double ber);
    void fault(const std::string& text) { m_outcome.messages.push_back({text, {}, Severity::Error}); }

    const MeasurementRecord& m_record;
    const FitMethod& m_method;
    const ErrorCounts& m_counts;
    KelvaneLibrary& m_kelvane;
    FitOutcome& m_outcome;
    FitResults& m_fit;
};

double Fitting::bathtub(double x) {
    const FitResults& f = m_fit;
    if (m_method.densityFitted) {
        const auto edge = [x](double mean, double sigma, double density) {
            return sigma > 0 ? density / 2 * gaussianTail(std::fabs(x - mean) / sigma) : 0.0;
        };
        return checked::add(edge(f.leftMeanPS, f.leftSigmaPS, f.leftDensity),
                            edge(f.rightMeanPS, f.rightSigmaPS, f.rightDensity));
    }
    if (m_method.exactGaussian) {
        // Each edge as the dual-Dirac model has it: a share density / 2 of the bits, Gaussian about its mean.
        const auto edge = [x](double mean, double sigma) {
            return sigma > 0 ? gaussianTail(std::fabs(x - mean) / sigma) : 0.0;
        };
        return checked::mul(
            m_method.transitionDensity / 2,
            checked::add(edge(f.leftMeanPS, f.leftSigmaPS), edge(f.rightMeanPS, f.rightSigmaPS)));
    }
    return checked::mul(0.5, checked::add(m_kelvane.NormPdf(x, f.leftMeanPS, f.leftSigmaPS),
                                          m_kelvane.NormPdf(x, f.rightMeanPS, f.rightSigmaPS)));
}

double Fitting::crossing(double above, double below, double limit) {
    // Bisection: the bracket halves every time, so it reaches the tolerance in a known number of steps
    // whatever the shape of the tails between the two ends.
    constexpr double kTolerancePS = 1e-7;
    for (int i = 0; i < 200 && std::fabs(below - above) > kTolerancePS; ++i) {
        const double mid = (above + below) / 2;
        (bathtub(mid) > limit ? above : below) = mid;
    }
    return (above + below) / 2;
}

double Fitting::qOf(double ber) {
    if (m_method.exactGaussian)
        return gaussianTailInverse(2 * ber / m_method.transitionDensity);
    return m_kelvane.InverseERF(ber);
}

Edge Fitting::passEdge(const double (&table)[kPointTableRows][3], int16_t count,
                       const std::array<ReadingCounts, kPointTableRows>& counts) {
    const int rows = count;
    if (rows > kPointTableRows)
        throw ArithmeticFault("Subscript out of range");
    Edge edge;
    double minBER = std::numeric_limits<double>::infinity();
    for (int i = 0; i < rows; ++i) {
        const double b = table[i][1];
        if (b == 0)
            continue;
        if (b < minBER) {
            minBER = b;
            edge.nUpToMinimum = edge.n + 1;
        }
        edge.x[edge.n] = table[i][0];
        const ReadingCounts& c = counts[static_cast<size_t>(i)];
        // The exact fits model the eye's own BER: a gated reading, which reads high on the logarithmic
        // scale they fit on, is taken back to it. The standard fit keeps its figures as they always were.
        const double ber =
            m_method.exactGaussian && c.gated && c.errors > 0 ? b * gatedReadingCorrection(c.errors) : b;
        edge.ber[edge.n] = ber;
        edge.errors[edge.n] = c.errors > 0 ? c.errors : 1;
        // The density fit takes the BER itself: its Q depends on the density it looks for.
        edge.q[edge.n] = m_method.densityFitted ? 0 : qOf(ber);
        ++edge.n;
    }
    edge.lastDelayPS = table[rows - 1][0];
    int last = rows;
    while (last > 0 && table[last - 1][1] == 0)
        --last;
    edge.countWithoutTrailingZeros = static_cast<int16_t>(last);
    return edge;
}

bool Fitting::regress(const Edge& edge, int n, const char* side, double& intercept, double& slope, double& r2,
                      bool warnings) {
    if (m_kelvane.LinearRegressionSafeArray(n, &intercept, &slope, &r2, edge.x, edge.q) == -1) {
        fault(std::string("Error in calculation of ") + side + " linear regression");
        return false;
    }
    if (warnings && r2 < kCoeffOfDetWarning)
        m_outcome.messages.push_back({std::string("Coeff of Determination for ") + side + " curve is: " +
                                          formatGrouped(r2, 2) + " - Curve fit may be inaccurate",
                                      {},
                                      Severity::Warning});
    return true;
}

// The straight line y = a + c (x - xMean) through weighted points, and its weighted sum of squared residuals.
struct WeightedLine {
    double a = 0;
    double c = 0;
    double xMean = 0;
    double residuals = 0;
};

WeightedLine weightedLine(const double* x, const double* y, const double* w, int n) {
    double sw = 0, sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        sw += w[i];
        sx += w[i] * x[i];
        sy += w[i] * y[i];
    }
    WeightedLine line;
    line.xMean = sx / sw;
    line.a = sy / sw;
    double sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        const double dx = x[i] - line.xMean;
        sxx += w[i] * dx * dx;
        sxy += w[i] * dx * (y[i] - line.a);
    }
    line.c = sxy / sxx;
    for (int i = 0; i < n; ++i) {
        const double r = y[i] - line.a - line.c * (x[i] - line.xMean);
        line.residuals += w[i] * r * r;
    }
    return line;
}

double normalDensity(double q) {
    return std::exp(-q * q / 2) / 2.5066282746310002;
}

bool Fitting::fitDensity(const Edge& edge, int n, const char* side, double& mean, double& sigma,
                         double& density, double& r2, bool warnings) {
    if (n < fewestPointsToFit(m_method)) {
        fault(std::string("Too few points on the ") + side +
              " edge to fit its mean, sigma and transition density: " + std::to_string(n) + ", at least " +
              std::to_string(fewestPointsToFit(m_method)) + " needed");
        return false;
    }
    double highestBER = 0;
    for (int i = 0; i < n; ++i)
        highestBER = std::max(highestBER, edge.ber[i]);
    // Q is the inverse tail of 2 x BER / density, which must stay below 1.
    const double lowest = std::max(kLowestTransitionDensity, 2 * highestBER * (1 + 1e-9));
    if (!(lowest < 1)) {
        fault(std::string("The ") + side + " edge's BER is too high to fit its transition density");
        return false;
    }

    double y[kPointTableRows] = {}, w[kPointTableRows] = {}, g[kPointTableRows] = {};
    // Each point's Q at `rho`, and how Q moves with the density.
    const auto quantiles = [&](double rho) {
        for (int i = 0; i < n; ++i) {
            const double p = 2 * edge.ber[i] / rho;
            y[i] = gaussianTailInverse(p);
            g[i] = p / (rho * normalDensity(y[i]));
        }
    };
    // The variance of a point's ln BER is about 1 / errors; d ln tail / dQ carries it over to Q.
    const auto weigh = [&](double rho) {
        quantiles(rho);
        for (int i = 0; i < n; ++i) {
            const double ratio = normalDensity(y[i]) / (2 * edge.ber[i] / rho);
            w[i] = edge.errors[i] * ratio * ratio;
        }
    };
    const auto residualsAt = [&](double rho) {
        quantiles(rho);
        return weightedLine(edge.x, y, w, n).residuals;
    };

    // Levenberg-Marquardt on the density, with the line's intercept and slope solved exactly for each
    // density (they enter linearly); the weights follow the density between two passes.
    // From the density the edge was found with before, when the caller knows it (a resample of the same
    // points), otherwise from the method's.
    double rho =
        std::clamp(density > 0 ? density : m_method.transitionDensity, lowest, kHighestFittedDensity);
    // The density is settled to far below what any figure shows.
    constexpr double kSettled = 1e-8;
    // Weighed at a density found before (a resample of the same points), the weights are those the second
    // pass would give already.
    const int passes = density > 0 ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        weigh(rho); // leaves y and g at rho
        double s = weightedLine(edge.x, y, w, n).residuals;
        double lambda = 1e-3;
        for (int k = 0; k < 100; ++k) {
            const WeightedLine line = weightedLine(edge.x, y, w, n);
            // The residuals' derivative: dQ/d(density) less its own weighted line.
            const WeightedLine gLine = weightedLine(edge.x, g, w, n);
            double gradient = 0, curvature = 0;
            for (int i = 0; i < n; ++i) {
                const double dx = edge.x[i] - line.xMean;
                const double r = y[i] - line.a - line.c * dx;
                const double j = g[i] - gLine.a - gLine.c * dx;
                gradient += w[i] * r * j;
                curvature += w[i] * j * j;
            }
            if (!(curvature > 0))
                break;
            // Settled when the undamped step is below what any figure shows; a damped step is short only
            // because the damping made it so.
            if (std::fabs(std::clamp(rho - gradient / curvature, lowest, kHighestFittedDensity) - rho) <
                kSettled)
                break;
            // Steps ever shorter until one lowers the residuals; the derivatives at rho stay as they are.
            bool moved = false;
            for (; lambda < 1e8; lambda *= 10) {
                const double next =
                    std::clamp(rho - gradient / (curvature * (1 + lambda)), lowest, kHighestFittedDensity);
                if (next == rho)
                    break;
                const double sNext = residualsAt(next);
                if (sNext < s) {
                    rho = next;
                    s = sNext;
                    lambda = std::max(lambda / 10, 1e-6);
                    moved = true;
                    break;
                }
            }
            if (!moved)
                break;
        }
    }
    quantiles(rho);
    const WeightedLine line = weightedLine(edge.x, y, w, n);
    density = rho;
    sigma = std::fabs(checked::div(1, line.c));
    mean = checked::sub(line.xMean, checked::div(line.a, line.c));

    // The coefficient of determination, as the other fits give it, of the points' Q at this density.
    Edge atDensity = edge;
    std::copy(y, y + n, atDensity.q);
    double intercept = 0, slope = 0;
    return regress(atDensity, n, side, intercept, slope, r2, warnings);
}

void Fitting::fittedCurve(std::vector<ChartPoint>& curve, double startPS, int direction, double& intersectPS,
                          double& intersectUI) {
    const double limit = m_record.setup.extrapolationLimit;
    const double step = checked::int16(2L * m_record.setup.stepSizePS) * direction;
    double x = startPS;
    double prevX = x;
    double b = bathtub(x);
    bool found = false;
    curve.reserve(kCurvePoints);
    for (int k = 0; k < kCurvePoints; ++k) {
        const double prevB = b;
        b = bathtub(x);
        curve.push_back({checked::toSingle(delayInUI(m_record, x)), checked::toSingle(b)});
        if (!(b > limit)) {
            if (!found) {
                intersectPS = m_kelvane.LinearInterpolateX(checked::ln(limit), x, checked::ln(b), prevX,
                                                           checked::ln(prevB));
                // The exact tails are known everywhere: reading the crossing off a curve sampled every
                // two steps would bias a steep eye's intersect by a good share of a picosecond.
                if (m_method.exactGaussian && prevB > limit && prevX != x)
                    intersectPS = crossing(prevX, x, limit);
                intersectUI = delayInUI(m_record, intersectPS);
                found = true;
            }
            if (b < m_record.setup.lowerBERLimit)
                break;
        }
        prevX = x;
        x = checked::add(x, step);
    }
}

bool Fitting::fitLines(const Edge& left, const Edge& right, bool endsMeet, bool warnings) {
    FitResults& f = m_fit;
    double interceptL = 0, slopeL = 0, interceptR = 0, slopeR = 0;
    if (!regress(left, endsMeet ? left.nUpToMinimum : left.n, "left", interceptL, slopeL, f.leftCoeffOfDet,
                 warnings))
        return false;
    if (!regress(right, endsMeet ? right.nUpToMinimum : right.n, "right", interceptR, slopeR,
                 f.rightCoeffOfDet, warnings))
        return false;

    f.leftSigmaPS = std::fabs(checked::div(-1, slopeL));
    f.leftMeanPS = checked::div(-interceptL, slopeL);
    f.rightSigmaPS = std::fabs(checked::div(-1, slopeR));
    f.rightMeanPS = checked::div(-interceptR, slopeR);
    return true;
}

bool Fitting::run(bool warnings) {
    const MeasurementRecord& r = m_record;
    FitResults& f = m_fit;
    if (!(r.bitPeriodPS > 0)) {
        fault("Found invalid bitPeriod value: " + formatGeneral(r.bitPeriodPS));
        return false;
    }
    if (r.leftPointCount < 1 || r.rightPointCount < 1) {
        fault("Insufficient data to calculate Bathtub Curve");
        return false;
    }
    const Edge left = passEdge(r.leftEdgePoints, r.leftPointCount, m_counts.left);
    const Edge right = passEdge(r.rightEdgePoints, r.rightPointCount, m_counts.right);
    m_outcome.leftPointCount = left.countWithoutTrailingZeros;
    m_outcome.rightPointCount = right.countWithoutTrailingZeros;

    // When the two scans met in the middle, the points past each edge's lowest BER belong to the other
    // edge's floor and would bend the line.
    const bool endsMeet =
        std::fabs(checked::sub(delayInUI(r, right.lastDelayPS), delayInUI(r, left.lastDelayPS))) < 0.1;
    if (m_method.densityFitted) {
        if (!fitDensity(left, endsMeet ? left.nUpToMinimum : left.n, "left", f.leftMeanPS, f.leftSigmaPS,
                        f.leftDensity, f.leftCoeffOfDet, warnings) ||
            !fitDensity(right, endsMeet ? right.nUpToMinimum : right.n, "right", f.rightMeanPS,
                        f.rightSigmaPS, f.rightDensity, f.rightCoeffOfDet, warnings))
            return false;
    } else if (!fitLines(left, right, endsMeet, warnings)) {
        return false;
    }

    const double sigmaSum = checked::add(f.leftSigmaPS, f.rightSigmaPS);
    f.optimumQ = checked::div(std::fabs(checked::sub(f.leftMeanPS, f.rightMeanPS)), sigmaSum);
    f.optimumSamplingPointPS = checked::div(
        checked::add(checked::mul(f.rightSigmaPS, f.leftMeanPS), checked::mul(f.leftSigmaPS, f.rightMeanPS)),
        sigmaSum);
    // At the optimum both edges are optimumQ sigmas away.
    f.optimumBER = m_method.densityFitted ? (f.leftDensity + f.rightDensity) / 2 * gaussianTail(f.optimumQ)
                   : m_method.exactGaussian
                       ? m_method.transitionDensity * gaussianTail(f.optimumQ)
                       : std::fabs(m_kelvane.OptimumYIntersection(f.optimumSamplingPointPS, f.optimumQ));

    fittedCurve(m_outcome.leftCurve, r.leftEdgePoints[0][0], +1, f.leftIntersectPS, f.leftIntersectUI);
    fittedCurve(m_outcome.rightCurve, r.rightEdgePoints[0][0], -1, f.rightIntersectPS, f.rightIntersectUI);
    f.curvesFitted = true;
    return true;
}

void Fitting::jitterFigures() {
    FitResults& f = m_fit;
    f.eyeOpeningPS = checked::sub(f.rightIntersectPS, f.leftIntersectPS);
    f.eyeOpeningUI = checked::sub(f.rightIntersectUI, f.leftIntersectUI);
    f.totalJitterPS = checked::sub(m_record.bitPeriodPS, f.eyeOpeningPS);
    f.totalJitterUI = checked::sub(1, f.eyeOpeningUI);
    f.deterministicJitterPS = checked::sub(f.leftMeanPS, checked::sub(f.rightMeanPS, m_record.bitPeriodPS));
    f.randomJitterPS = checked::sub(f.totalJitterPS, f.deterministicJitterPS);
    f.randomJitterSigmaPS = checked::div(checked::add(f.rightSigmaPS, f.leftSigmaPS), 2);
}

} // namespace

FitOutcome BathtubFit::fit(const MeasurementRecord& record, const FitMethod& method, bool warnings,
                           const ErrorCounts& counts, const FitResults* densitiesFrom) {
    FitOutcome outcome;
    if (densitiesFrom != nullptr && method.densityFitted) {
        outcome.results.leftDensity = densitiesFrom->leftDensity;
        outcome.results.rightDensity = densitiesFrom->rightDensity;
    }
    outcome.leftPointCount = record.leftPointCount;
    outcome.rightPointCount = record.rightPointCount;
    Fitting fitting(record, method, counts, m_kelvane, outcome);
    bool fitted = false;
    try {
        fitted = fitting.run(warnings);
    } catch (const std::exception& e) {
        outcome.messages.push_back(
            {std::string("Error in CalculateCurve Quindle\r\n") + e.what(), {}, Severity::Error});
    }
    FitResults& f = outcome.results;
    if (!fitted) {
        // Intersects of a fit that stopped short would pass for figures.
        f.leftIntersectPS = f.rightIntersectPS = f.leftIntersectUI = f.rightIntersectUI = 0;
        f.curvesFitted = false;
        outcome.kind = FitOutcome::Kind::Failed;
        return outcome;
    }
    if (!hasJitterFigures(f)) {
        outcome.kind = FitOutcome::Kind::NoFigures;
        return outcome;
    }
    try {
        fitting.jitterFigures();
    } catch (const std::exception& e) {
        outcome.jitterFault = e.what();
        f.leftIntersectPS = f.rightIntersectPS = f.leftIntersectUI = f.rightIntersectUI = 0;
        f.eyeOpeningPS = f.eyeOpeningUI = f.totalJitterPS = f.totalJitterUI = 0;
        f.deterministicJitterPS = f.randomJitterPS = f.randomJitterSigmaPS = 0;
        f.curvesFitted = false;
        outcome.kind = FitOutcome::Kind::Failed;
        return outcome;
    }
    outcome.kind = FitOutcome::Kind::Figures;
    return outcome;
}

bool deriveEyeGeometry(MeasurementRecord& r) {
    if (!(r.Frequency > 0))
        return false;
    r.bitPeriodPS = bitPeriodOf(r.Frequency);
    deriveStartEdges(r);
    return true;
}
