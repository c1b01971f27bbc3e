// SPDX-License-Identifier: MIT
// Records built by hand for tests: a data rate, an eye, a setup and the points of each edge, in one
// expression.
#pragma once

#include "MeasurementRecord.h"

#include <cmath>
#include <utility>
#include <vector>

// The BER whose tail quantile, by the library's quadratic-in-decades approximation, is exactly q
// (for q from 1.192 up to about 8, where the approximation turns over).
inline double berForQ(double q) {
    const double a = 0.0162, b = 0.6681, c = q - 1.192;
    const double decades = (b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
    return std::pow(10.0, -decades);
}

// Points of an ideal Gaussian edge (Q linear in delay) at the given delays.
inline std::vector<std::pair<double, double>> gaussianEdge(double meanPS, double sigmaPS,
                                                           const std::vector<double>& delays) {
    std::vector<std::pair<double, double>> points;
    for (double d : delays)
        points.emplace_back(d, berForQ(std::fabs(d - meanPS) / sigmaPS));
    return points;
}

// Writes (delay ps, BER) points into a point table and sets its count.
inline void fillTable(double (&table)[kPointTableRows][3], int16_t& count,
                      const std::vector<std::pair<double, double>>& points) {
    count = static_cast<int16_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        table[i][0] = points[i].first;
        table[i][1] = points[i].second;
    }
}

class RecordBuilder {
public:
    RecordBuilder& rate(double hz) {
        m_record.Frequency = hz;
        return *this;
    }
    RecordBuilder& eye(double widthPS, double centerPS) {
        m_record.EyeWidth = widthPS;
        m_record.EyeCenter = centerPS;
        return *this;
    }
    // The measurement limits, the extrapolation limit (BER) and the scan's step (ps).
    RecordBuilder& limits(double upper, double lower, double extrapolation, int16_t stepPS = 1) {
        SetupParameters& s = m_record.setup;
        s.upperBERLimit = upper;
        s.lowerBERLimit = lower;
        s.extrapolationLimit = extrapolation;
        s.stepSizePS = stepPS;
        return *this;
    }
    RecordBuilder& counts(int16_t errorsPerPoint, int16_t maxAccumTimeSec, int16_t minPointsPerEdge) {
        SetupParameters& s = m_record.setup;
        s.errorsPerPoint = errorsPerPoint;
        s.maxAccumTimeSec = maxAccumTimeSec;
        s.minPointsPerEdge = minPointsPerEdge;
        return *this;
    }
    RecordBuilder& left(const std::vector<std::pair<double, double>>& points) {
        fillTable(m_record.leftEdgePoints, m_record.leftPointCount, points);
        return *this;
    }
    RecordBuilder& right(const std::vector<std::pair<double, double>>& points) {
        fillTable(m_record.rightEdgePoints, m_record.rightPointCount, points);
        return *this;
    }
    const MeasurementRecord& record() const { return m_record; }
    operator const MeasurementRecord&() const { return m_record; }

private:
    MeasurementRecord m_record;
};

// A 10 Gb/s eye centred at 0 ps with edges at means -45 and +45 ps, sigma 1 ps, four points on each
// edge, limits 1e-3 to 1e-10 and 1e-12, 10 errors a point in at most 10 s, at least 4 points an edge.
inline RecordBuilder idealEyeRecord() {
    RecordBuilder b;
    b.rate(1e10)
        .eye(84, 0)
        .limits(1e-3, 1e-10, 1e-12)
        .counts(10, 10, 4)
        .left(gaussianEdge(-45, 1, {-42, -41, -40, -39}))
        .right(gaussianEdge(45, 1, {42, 41, 40, 39}));
    return b;
}
