// SPDX-License-Identifier: MIT
// How well each fitted edge describes its points.
#include "GoodnessOfFit.h"

#include "GaussianTail.h"
#include "NumberFormat.h"

#include <algorithm>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Below this a p-value is only said to be smaller.
constexpr double kSmallestPValue = 1e-300;

// The fit's own Q of a BER on one edge, or none where the transform has none.
class QTransform {
public:
    QTransform(const FitMethod& method, double edgeDensity, KelvaneLibrary& kelvane)
        : m_method(method), m_density(edgeDensity > 0 ? edgeDensity : method.transitionDensity),
          m_kelvane(kelvane) {}

    std::optional<double> q(double ber) const {
        if (!m_method.exactGaussian)
            return m_kelvane.InverseERF(ber);
        try {
            return gaussianTailInverse(2 * ber / m_density);
        } catch (const std::domain_error&) {
            return std::nullopt;
        }
    }

    // dQ / d ln BER at `ber`, by a central difference; one-sided where the transform ends.
    std::optional<double> slope(double ber) const {
        constexpr double h = 1e-4;
        const auto at = q(ber);
        const auto above = q(ber * std::exp(h));
        const auto below = q(ber * std::exp(-h));
        if (above && below)
            return (*above - *below) / (2 * h);
        if (at && below)
            return (*at - *below) / h;
        return std::nullopt;
    }

private:
    const FitMethod& m_method;
    double m_density;
    KelvaneLibrary& m_kelvane;
};

int lowestBERRow(const double (&table)[kPointTableRows][3], int count) {
    int lowest = -1;
    for (int i = 0; i < count; ++i)
        if (table[i][1] != 0 && (lowest < 0 || table[i][1] < table[lowest][1]))
            lowest = i;
    return lowest;
}

// One edge: the rows with a BER, up to the lowest one when `toMinimum`. The residuals are taken from
// the straight line in Q that fits the points best by their counts. The standard and exact fits draw
// their line unweighted, which lets a point of a million errors stray by many of its own standard
// deviations to suit one of ten; from that line the sum would not follow the chi-square law, and would
// condemn every edge measured with a delta reading. The density-fitted fit is weighted by the counts
// already, and this line is its own.
EdgeGoodness edgeGoodness(const double (&table)[kPointTableRows][3], int count, bool toMinimum,
                          const std::array<ReadingCounts, kPointTableRows>& counts,
                          const QTransform& transform, int parameters) {
    struct Point {
        double x, q, weight;
    };
    std::vector<Point> points;
    const int last = toMinimum ? lowestBERRow(table, count) : count - 1;
    for (int i = 0; i <= last; ++i) {
        const double ber = table[i][1];
        const double errors = counts[static_cast<size_t>(i)].errors;
        if (ber == 0 || !(errors > 0))
            continue;
        const auto q = transform.q(ber);
        const auto slope = transform.slope(ber);
        if (!q || !slope || *slope == 0)
            continue;
        // var(ln BER) = 1 / errors, carried into Q.
        points.push_back({table[i][0], *q, errors / (*slope * *slope)});
    }
    EdgeGoodness g;
    g.dof = static_cast<int>(points.size()) - parameters;
    if (g.dof < 1)
        return EdgeGoodness{};
    double sw = 0, swx = 0, swq = 0;
    for (const Point& p : points) {
        sw += p.weight;
        swx += p.weight * p.x;
        swq += p.weight * p.q;
    }
    const double meanX = swx / sw, meanQ = swq / sw;
    double sxx = 0, sxq = 0;
    for (const Point& p : points) {
        sxx += p.weight * (p.x - meanX) * (p.x - meanX);
        sxq += p.weight * (p.x - meanX) * (p.q - meanQ);
    }
    if (!(sxx > 0))
        return EdgeGoodness{}; // every point at one delay: no line to measure from
    const double slope = sxq / sxx;
    for (const Point& p : points) {
        const double residual = p.q - (meanQ + slope * (p.x - meanX));
        g.chiSquare += p.weight * residual * residual;
    }
    if (!std::isfinite(g.chiSquare))
        return EdgeGoodness{};
    g.known = true;
    g.pValue = chiSquareUpperTail(g.chiSquare, g.dof);
    return g;
}

} // namespace

std::string pValueText(double p) {
    char text[32];
    if (p >= kPoorFitPValue)
        std::snprintf(text, sizeof text, "%.2g", p);
    else if (p >= kSmallestPValue)
        std::snprintf(text, sizeof text, "%.1E", p);
    else
        return "< 1E-300";
    return text;
}

namespace {

// "p = 0.031", or "p < 1E-300".
std::string pClause(double p) {
    const std::string value = pValueText(p);
    return (value[0] == '<' ? "p " : "p = ") + value;
}

} // namespace

double chiSquareUpperTail(double chiSquare, int dof) {
    if (!(chiSquare > 0) || dof < 1)
        return 1;
    const double a = dof / 2.0;
    const double x = chiSquare / 2;
    if (std::isinf(x))
        return 0;
    return boost::math::gamma_q(a, x);
}

GoodnessOfFit goodnessOfFit(const MeasurementRecord& r, const FitOutcome& outcome, const FitMethod& method,
                            const ErrorCounts& counts, KelvaneLibrary& kelvane) {
    GoodnessOfFit g;
    const FitResults& f = outcome.results;
    if (!f.curvesFitted || r.leftPointCount < 1 || r.rightPointCount < 1)
        return g;
    const int leftCount = std::min<int>(r.leftPointCount, kPointTableRows);
    const int rightCount = std::min<int>(r.rightPointCount, kPointTableRows);
    // As the fit decides it: scans that met in the middle leave the points past each edge's lowest BER
    // to the other edge's floor.
    const bool endsMeet = std::fabs(delayInUI(r, r.rightEdgePoints[rightCount - 1][0]) -
                                    delayInUI(r, r.leftEdgePoints[leftCount - 1][0])) < 0.1;
    const int parameters = method.exactGaussian && method.densityFitted ? 3 : 2;
    g.left = edgeGoodness(r.leftEdgePoints, leftCount, endsMeet, counts.left,
                          QTransform(method, f.leftDensity, kelvane), parameters);
    g.right = edgeGoodness(r.rightEdgePoints, rightCount, endsMeet, counts.right,
                           QTransform(method, f.rightDensity, kelvane), parameters);
    return g;
}

std::string poorFitWarning(const char* edge, const EdgeGoodness& goodness) {
    if (!goodness.known || !(goodness.pValue < kPoorFitPValue))
        return {};
    return std::string(edge) + ": the Gaussian tail does not describe this edge's points (" +
           pClause(goodness.pValue) + ")";
}

std::string goodnessText(const EdgeGoodness& goodness) {
    if (!goodness.known)
        return {};
    return "chi-square " + formatGrouped(goodness.chiSquare, 2) + ", " + std::to_string(goodness.dof) +
           (goodness.dof == 1 ? " degree" : " degrees") + " of freedom, " + pClause(goodness.pValue);
}
