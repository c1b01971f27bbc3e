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

namespace {

constexpr double kCoeffOfDetWarning = 0.94;
constexpr int kCurvePoints = 200;

} // namespace

// One edge's rows that take part in the regression, in scan order.
struct BathtubFit::Edge {
    double x[kPointTableRows] = {}; // delay, ps
    double q[kPointTableRows] = {}; // tail quantile of the BER
    int n = 0;                      // rows with a non-zero BER
    int nUpToMinimum = 0;           // of those, the rows up to and including the lowest BER
    double lastDelayPS = 0;         // delay of the last row of the table as it was before the pass
};

BathtubFit::BathtubFit(MeasurementRecord& record, FitResults& fit, BathtubChartModel& chart,
                       KelvaneLibrary& kelvane, Messenger& messenger, PageIndicators& indicators)
    : m_record(record), m_fit(fit), m_chart(chart), m_kelvane(kelvane), m_messenger(messenger),
      m_indicators(indicators) {}

double BathtubFit::ui(double delayPS) const {
    return checked::div(checked::sub(delayPS, m_record.eyeCrossingPS), m_record.bitPeriodPS);
}

double BathtubFit::bathtub(double x) {
    const FitResults& f = m_fit;
    if (m_method->exactGaussian) {
        // Each edge as the dual-Dirac model has it: a share density / 2 of the bits, Gaussian about its mean.
        const auto edge = [x](double mean, double sigma) {
            return sigma > 0 ? gaussianTail(std::fabs(x - mean) / sigma) : 0.0;
        };
        return checked::mul(
            m_method->transitionDensity / 2,
            checked::add(edge(f.leftMeanPS, f.leftSigmaPS), edge(f.rightMeanPS, f.rightSigmaPS)));
    }
    return checked::mul(0.5, checked::add(m_kelvane.NormPdf(x, f.leftMeanPS, f.leftSigmaPS),
                                          m_kelvane.NormPdf(x, f.rightMeanPS, f.rightSigmaPS)));
}

double BathtubFit::qOf(double ber) {
    if (m_method->exactGaussian)
        return gaussianTailInverse(2 * ber / m_method->transitionDensity);
    return m_kelvane.InverseERF(ber);
}

void BathtubFit::GraphMeasurements() {
    m_indicators.setBusy(true);
    try {
        m_chart.clearGraph();
        MeasurementRecord& r = m_record;
        if (!(r.Frequency > 0)) {
            m_messenger.showMessage("Found invalid frequency value: " + formatGeneral(r.Frequency));
            m_indicators.setBusy(false);
            return;
        }
        r.bitPeriodPS = checked::mul(checked::div(1, r.Frequency), 1e12);
        r.leftStartPS = checked::sub(r.EyeCenter, checked::mul(0.5, r.EyeWidth));
        r.rightStartPS = checked::add(r.EyeCenter, checked::mul(0.5, r.EyeWidth));
        r.eyeCrossingPS =
            checked::div(checked::add(checked::sub(r.rightStartPS, r.bitPeriodPS), r.leftStartPS), 2);

        const auto plot = [this](int series, const double(&table)[kPointTableRows][3], int16_t count) {
            for (int k = 0; k < count; ++k) {
                if (k >= kPointTableRows)
                    throw ArithmeticFault("Subscript out of range");
                m_chart.setPoint(series, k, checked::toSingle(ui(table[k][0])),
                                 checked::toSingle(table[k][1]));
            }
        };
        plot(BathtubChartModel::Left, r.leftEdgePoints, r.leftPointCount);
        plot(BathtubChartModel::Right, r.rightEdgePoints, r.rightPointCount);
        m_chart.redraw();
        m_indicators.setProgress(100);
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in Graph Measurements Quindle\r\n") + e.what());
    }
    m_indicators.setBusy(false);
}

BathtubFit::Edge BathtubFit::passEdge(double (&table)[kPointTableRows][3], int16_t& count) {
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
    // Points that measured no error at the end of a scan carry no edge information; they leave the table.
    int last = rows;
    while (last > 0 && table[last - 1][1] == 0)
        --last;
    count = static_cast<int16_t>(last);
    return edge;
}

bool BathtubFit::regress(const Edge& edge, int n, const char* side, double& intercept, double& slope,
                         double& r2, bool suppressWarnings) {
    if (m_kelvane.LinearRegressionSafeArray(n, &intercept, &slope, &r2, edge.x, edge.q) == -1) {
        m_messenger.showMessage(std::string("Error in calculation of ") + side + " linear regression");
        return false;
    }
    if (!suppressWarnings && r2 < kCoeffOfDetWarning)
        m_messenger.showMessage(std::string("Coeff of Determination for ") + side +
                                    " curve is: " + formatGrouped(r2, 2) + " - Curve fit may be inaccurate",
                                {}, Severity::Warning);
    return true;
}

void BathtubFit::fittedCurve(int series, double startPS, int direction, double& intersectPS,
                             double& intersectUI) {
    const double limit = m_record.setup.extrapolationLimit;
    const double step = checked::int16(2L * m_record.setup.stepSizePS) * direction;
    double x = startPS;
    double prevX = x;
    double b = bathtub(x);
    intersectPS = 0;
    intersectUI = 0;
    bool found = false;
    m_chart.emptySeries(series);
    for (int k = 0; k < kCurvePoints; ++k) {
        const double prevB = b;
        b = bathtub(x);
        m_chart.setPoint(series, k, checked::toSingle(ui(x)), checked::toSingle(b));
        if (!(b > limit)) {
            if (!found) {
                intersectPS = m_kelvane.LinearInterpolateX(checked::ln(limit), x, checked::ln(b), prevX,
                                                           checked::ln(prevB));
                intersectUI = ui(intersectPS);
                found = true;
            }
            if (b < m_record.setup.lowerBERLimit)
                break;
        }
        prevX = x;
        x = checked::add(x, step);
    }
}

void BathtubFit::calculateCurve(bool suppressWarnings) {
    MeasurementRecord& r = m_record;
    FitResults& f = m_fit;
    // Intersects of an earlier fit would pass for this one's, should it fail before its curves.
    f.leftIntersectPS = f.rightIntersectPS = f.leftIntersectUI = f.rightIntersectUI = 0;
    f.curvesFitted = false;
    if (!(r.bitPeriodPS > 0)) {
        m_messenger.showMessage("Found invalid bitPeriod value: " + formatGeneral(r.bitPeriodPS));
        return;
    }
    if (r.leftPointCount < 1 || r.rightPointCount < 1) {
        m_messenger.showMessage("Insufficient data to calculate Bathtub Curve");
        return;
    }
    const Edge left = passEdge(r.leftEdgePoints, r.leftPointCount);
    const Edge right = passEdge(r.rightEdgePoints, r.rightPointCount);

    // When the two scans met in the middle, the points past each edge's lowest BER belong to the other
    // edge's floor and would bend the line.
    const bool endsMeet = std::fabs(checked::sub(ui(right.lastDelayPS), ui(left.lastDelayPS))) < 0.1;
    double interceptL = 0, slopeL = 0, interceptR = 0, slopeR = 0;
    if (!regress(left, endsMeet ? left.nUpToMinimum : left.n, "left", interceptL, slopeL, f.leftCoeffOfDet,
                 suppressWarnings))
        return;
    if (!regress(right, endsMeet ? right.nUpToMinimum : right.n, "right", interceptR, slopeR,
                 f.rightCoeffOfDet, suppressWarnings))
        return;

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
    f.optimumBER = m_method->exactGaussian
                       ? m_method->transitionDensity * gaussianTail(f.optimumQ)
                       : std::fabs(m_kelvane.OptimumYIntersection(f.optimumSamplingPointPS, f.optimumQ));

    fittedCurve(BathtubChartModel::LeftBT, r.leftEdgePoints[0][0], +1, f.leftIntersectPS, f.leftIntersectUI);
    fittedCurve(BathtubChartModel::RightBT, r.rightEdgePoints[0][0], -1, f.rightIntersectPS,
                f.rightIntersectUI);
    f.curvesFitted = true;
    m_chart.resetZoom();
    m_chart.redraw();
}

void BathtubFit::CalculateCurve(bool suppressWarnings) {
    try {
        calculateCurve(suppressWarnings);
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in CalculateCurve Quindle\r\n") + e.what());
    }
}

void BathtubFit::CalculateJitter() {
    FitResults& f = m_fit;
    // A curve that starts below the limit has no intersect either, only the interpolation's marker.
    if (!hasJitterFigures(f))
        return;
    f.eyeOpeningPS = checked::sub(f.rightIntersectPS, f.leftIntersectPS);
    f.eyeOpeningUI = checked::sub(f.rightIntersectUI, f.leftIntersectUI);
    f.totalJitterPS = checked::sub(m_record.bitPeriodPS, f.eyeOpeningPS);
    f.totalJitterUI = checked::sub(1, f.eyeOpeningUI);
    f.deterministicJitterPS = checked::sub(f.leftMeanPS, checked::sub(f.rightMeanPS, m_record.bitPeriodPS));
    f.randomJitterPS = checked::sub(f.totalJitterPS, f.deterministicJitterPS);
    f.randomJitterSigmaPS = checked::div(checked::add(f.rightSigmaPS, f.leftSigmaPS), 2);
}
