// SPDX-License-Identifier: MIT
// The bathtub fit: measured edge points to Gaussian edges, the fitted curves and the jitter figures.
#pragma once

#include "ChartPoint.h"
#include "FitIntervals.h"
#include "FitMethod.h"
#include "FitResults.h"
#include "KelvaneLibrary.h"
#include "MeasurementRecord.h"
#include "Messenger.h"

#include <cstdint>
#include <string>
#include <vector>

// What one fit gave.
struct FitOutcome {
    enum class Kind {
        Figures,   // both fitted curves cross the extrapolation limit: the jitter figures are the fit's
        NoFigures, // the fit ran to its end, but gives no jitter figures (noJitterFiguresReason says why)
        Failed,    // the fit stopped on a fault; `messages` ends with it
    };
    Kind kind = Kind::Failed;
    FitResults results; // as far as the fit came; no intersects and no jitter figures unless `Figures`
    // The warnings and the fault, in the order they arose, worded as the page shows them. A fault in
    // the jitter arithmetic is not among them: `jitterFault` holds its bare text, which each caller words.
    std::vector<Message> messages;
    std::string jitterFault;
    // The fitted curves, x in UI and y the BER, from each edge's first point towards the eye centre.
    std::vector<ChartPoint> leftCurve, rightCurve;
    // The point counts with the rows that measured no error at the end of each table dropped: they carry
    // no edge information. The record's own counts when the fit stopped before it looked at the points.
    int16_t leftPointCount = 0, rightPointCount = 0;

    bool hasFigures() const { return kind == Kind::Figures; }
};

class BathtubFit {
public:
    explicit BathtubFit(KelvaneLibrary& kelvane) : m_kelvane(kelvane) {}

    // Fits a Gaussian edge to each side of `record` in Q-space: the edge statistics, the optimum
    // sampling point, the fitted curves, their intersects with the extrapolation limit and, when both
    // exist, the eye opening, TJ, DJ and RJ. The record's bit period and eye crossing must be derived
    // (deriveEyeGeometry). Zero-BER rows take no part. With `warnings`, a poor coefficient of
    // determination adds a warning. The density-fitted fit weighs each point by the errors `counts` gives
    // it (none given: every point alike); its search for each edge's density starts from the densities of
    // `densitiesFrom` when given (a fit of nearly the same points). Changes nothing but its result.
    FitOutcome fit(const MeasurementRecord& record, const FitMethod& method, bool warnings,
                   const ErrorCounts& counts = ErrorCounts{}, const FitResults* densitiesFrom = nullptr);

private:
    KelvaneLibrary& m_kelvane;
};

// The bit period, start delays and eye crossing of a record from its data rate and eye; false, with the
// record unchanged, when it has no usable data rate.
bool deriveEyeGeometry(MeasurementRecord& record);
