// SPDX-License-Identifier: MIT
// The bathtub fit: measured edge points to Gaussian edges, the fitted curve and the jitter figures.
#pragma once

#include "BathtubChartModel.h"
#include "FitMethod.h"
#include "FitResults.h"
#include "KelvaneLibrary.h"
#include "MeasurementRecord.h"
#include "Messenger.h"
#include "PageIndicators.h"

class BathtubFit {
public:
    BathtubFit(MeasurementRecord& record, FitResults& fit, BathtubChartModel& chart, KelvaneLibrary& kelvane,
               Messenger& messenger, PageIndicators& indicators);

    // The fit the figures come from: the standard fit unless told to follow a choice, which is then read
    // at every fit (the caller keeps `method` alive).
    void followMethod(const FitMethod& method) { m_method = &method; }
    const FitMethod& method() const { return *m_method; }

    // Derives the bit period, start delays and eye crossing from the record and plots the measured
    // points as accepted points (series 0 and 1).
    void GraphMeasurements();

    // Fits a Gaussian edge to each side in Q-space, writes the edge statistics, the optimum sampling
    // point, the fitted curves (series 4 and 5) and the intersects with the extrapolation limit.
    // Zero-BER rows take no part in the fit; those at the end of a table are dropped from its count.
    void CalculateCurve(bool suppressWarnings);

    // Eye opening, TJ, DJ and RJ from the intersects, when both exist (hasJitterFigures); otherwise the
    // figures are left as they are, and are no figures of this fit. Has no error handling of its own:
    // an arithmetic fault (ArithmeticFault) goes to the caller.
    void CalculateJitter();

private:
    struct Edge;
    Edge passEdge(double (&table)[kPointTableRows][3], int16_t& count);
    void calculateCurve(bool suppressWarnings);
    bool regress(const Edge& edge, int n, const char* side, double& intercept, double& slope, double& r2,
                 bool suppressWarnings);
    void fittedCurve(int series, double startPS, int direction, double& intersectPS, double& intersectUI);
    double ui(double delayPS) const;
    double bathtub(double x);
    // Q of a measured BER by the chosen fit.
    double qOf(double ber);

    MeasurementRecord& m_record;
    FitResults& m_fit;
    BathtubChartModel& m_chart;
    KelvaneLibrary& m_kelvane;
    Messenger& m_messenger;
    PageIndicators& m_indicators;
    static constexpr FitMethod kStandard{};
    const FitMethod* m_method = &kStandard;
};
