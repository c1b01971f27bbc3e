// SPDX-License-Identifier: MIT
// The bathtub fit: measured edge points to Gaussian edges, the fitted curve and the jitter figures.
#include "BathtubFit.h"

#include "CheckedMath.h"
#include "GaussianTail.h"
#include "NumberFormat.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr double kCoeffOfDetWarning = 0.94;
constexpr int kCurvePoints = 200;

// One edge's rows that take part in the regression, in scan order.
struct Edge {
    double x[kPointTableRows] = {}; // delay, ps
    double q[kPointTableRows] = {}; // tail quantile of the BER
    int n = 0;                      // rows with a non-zero BER
    int nUpToMinimum = 0;           // of those, the rows up to and including the lowest BER
    double lastDelayPS = 0;         // delay of the last row of the table
    int16_t countWithoutTrailingZeros = 0;
};

// One fit of one record: the arithmetic of FitOutcome, with the record and method at hand.
class Fitting {
public:
    Fitting(const MeasurementRecord& record, const FitMethod& method, KelvaneLibrary& kelvane,
            FitOutcome& outcome)
        : m_record(record), m_method(method), m_kelvane(kelvane), m_outcome(outcome), m_fit(outcome.results) {
    }

    // False when it stopped on a fault, which it added to the messages.
    bool run(bool warnings);
    // Eye opening, TJ, DJ and RJ from the intersects. An arithmetic fault goes to the caller.
    void jitterFigures();

private:
    Edge passEdge(const double (&table)[kPointTableRows][3], int16_t count);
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
    KelvaneLibrary& m_kelvane;
    FitOutcome& m_outcome;
    FitResults& m_fit;
};

double Fitting::bathtub(double x) {
    const FitResults& f = m_fit;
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

Edge Fitting::passEdge(const double (&table)[kPointTableRows][3], int16_t count) {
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
        edge.q[edge.n] = qOf(b);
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
    const Edge left = passEdge(r.leftEdgePoints, r.leftPointCount);
    const Edge right = passEdge(r.rightEdgePoints, r.rightPointCount);
    m_outcome.leftPointCount = left.countWithoutTrailingZeros;
    m_outcome.rightPointCount = right.countWithoutTrailingZeros;

    // When the two scans met in the middle, the points past each edge's lowest BER belong to the other
    // edge's floor and would bend the line.
    const bool endsMeet =
        std::fabs(checked::sub(delayInUI(r, right.lastDelayPS), delayInUI(r, left.lastDelayPS))) < 0.1;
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

    const double sigmaSum = checked::add(f.leftSigmaPS, f.rightSigmaPS);
    f.optimumQ = checked::div(std::fabs(checked::sub(f.leftMeanPS, f.rightMeanPS)), sigmaSum);
    f.optimumSamplingPointPS = checked::div(
        checked::add(checked::mul(f.rightSigmaPS, f.leftMeanPS), checked::mul(f.leftSigmaPS, f.rightMeanPS)),
        sigmaSum);
    // At the optimum both edges are optimumQ sigmas away.
    f.optimumBER = m_method.exactGaussian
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

FitOutcome BathtubFit::fit(const MeasurementRecord& record, const FitMethod& method, bool warnings) {
    FitOutcome outcome;
    outcome.leftPointCount = record.leftPointCount;
    outcome.rightPointCount = record.rightPointCount;
    Fitting fitting(record, method, m_kelvane, outcome);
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

void plotMeasuredPoints(const MeasurementRecord& r, BathtubChartModel& chart) {
    chart.emptySeries(BathtubChartModel::Left);
    chart.emptySeries(BathtubChartModel::Right);
    const auto plot = [&](int series, const double(&table)[kPointTableRows][3], int16_t count) {
        for (int k = 0; k < count; ++k) {
            if (k >= kPointTableRows)
                throw ArithmeticFault("Subscript out of range");
            chart.setPoint(series, k, checked::toSingle(delayInUI(r, table[k][0])),
                           checked::toSingle(table[k][1]));
        }
    };
    plot(BathtubChartModel::Left, r.leftEdgePoints, r.leftPointCount);
    plot(BathtubChartModel::Right, r.rightEdgePoints, r.rightPointCount);
}

void plotFittedCurves(const FitOutcome& outcome, BathtubChartModel& chart) {
    for (const auto& [series, curve] : {std::pair{BathtubChartModel::LeftBT, &outcome.leftCurve},
                                        std::pair{BathtubChartModel::RightBT, &outcome.rightCurve}}) {
        chart.emptySeries(series);
        for (size_t k = 0; k < curve->size(); ++k)
            chart.setPoint(series, static_cast<int>(k), (*curve)[k].x, (*curve)[k].y);
    }
}
