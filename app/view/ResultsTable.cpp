// SPDX-License-Identifier: MIT
// The figures of the results page as text.
#include "ResultsTable.h"

#include "NumberFormat.h"

namespace {

// A setup value of 0 shows as an empty field.
std::string scientificOrEmpty(double v) {
    return v == 0 ? std::string() : formatScientific(v);
}
// Likewise, a whole-number setting of 0 stays empty.
std::string integerOrEmpty(int v) {
    return v == 0 ? std::string() : std::to_string(v);
}
// Two grouped decimals; also used for the means, sigmas and coefficients of determination, not
// only for picoseconds.
std::string ps(double v) {
    return formatGrouped(v, 2);
}

} // namespace

std::vector<ResultsRow> resultsPageRows(const MeasurementRecord& r, const FitResults& f) {
    const SetupParameters& s = r.setup;
    // Without both intersects the jitter figures are none of the measurement's, whatever the fields hold.
    const bool figures = hasJitterFigures(f);
    // One flag governs every jitter figure, so they are either all shown or all empty together.
    const auto figure = [figures](double v, int decimals) {
        return figures ? formatGrouped(v, decimals) : std::string();
    };
    const auto intersect = [](double ps, double ui) {
        // A ps value of 0 or kNoIntersect means the curve gave no intersect, and the UI value is
        // then left out; otherwise it is shown with four decimals.
        return ps != 0 && ps != kNoIntersect ? formatGrouped(ui, 4) : std::string();
    };
    // Rows follow page order. The point counts, frequency, bit period, crossing, optimum delay and
    // the fit's per-edge figures are shown whatever hasJitterFigures says. An optimum BER of 0 or
    // below is written as the fixed text "< 1.00E-500".
    return {
        {"CRUpperLimitValue", "Upper Meas Limit BER:", scientificOrEmpty(s.upperBERLimit)},
        {"CRLowerLimitValue", "Lower Meas Limit BER:", scientificOrEmpty(s.lowerBERLimit)},
        {"CRExtrapLimitValue", "Results for BER:", scientificOrEmpty(s.extrapolationLimit)},
        {"CRErrPerStepValue", "Err Per Step:", integerOrEmpty(s.errorsPerPoint)},
        {"CRMaxAccumTimeValue", "Max Accum Time (s):", integerOrEmpty(s.maxAccumTimeSec)},
        {"CRMinReqPtValue", "Min Req Pts:", integerOrEmpty(s.minPointsPerEdge)},
        {"CRStepSizeValue", "Step Size (ps):", integerOrEmpty(s.stepSizePS)},
        {"CRFrequencyValue", "Frequency (Hz):", formatExponent4(r.Frequency)},
        {"CRBitPeriodValue", "Bit Period (ps):", ps(r.bitPeriodPS)},
        {"CREyeCrossingValue", "Eye Crossing (ps):", ps(r.eyeCrossingPS)},
        {"CREyeOpeningValue", "Eye Opening (ps):", figure(f.eyeOpeningPS, 2)},
        {"CREyeOpeningUIValue", "Eye Opening (UI):", figure(f.eyeOpeningUI, 2)},
        {"CRLeftUIValue", "Left Intersect (UI):", intersect(f.leftIntersectPS, f.leftIntersectUI)},
        {"CRRightUIValue", "Right Intersect (UI):", intersect(f.rightIntersectPS, f.rightIntersectUI)},
        {"CRTJUIValue", "TJ (UI):", figure(f.totalJitterUI, 2)},
        {"CRTJPSValue", "TJ (ps):", figure(f.totalJitterPS, 2)},
        {"CRDJPSValue", "DJ (ps):", figure(f.deterministicJitterPS, 2)},
        {"CRRJPSValue", "RJ pk-pk (ps):", figure(f.randomJitterPS, 2)},
        {"CRRJSigmaPSValue", "RJ sigma (ps):", figure(f.randomJitterSigmaPS, 2)},
        {"OptDelayValue", "Optimal delay sampling pt (ps):", ps(f.optimumSamplingPointPS)},
        {"OptBERValue", "for a BER of:", f.optimumBER > 0 ? formatScientific(f.optimumBER) : "< 1.00E-500"},
        {"SRNumPointsLeftValue", "Num Points Left:", std::to_string(r.leftPointCount)},
        {"SRMuLeftValue", "Mu Left:", ps(f.leftMeanPS)},
        {"SRSigmaLeftValue", " Sigma Left:", ps(f.leftSigmaPS)},
        {"SRLeftCoeffOfDetValue", " Coeff of Determination:", ps(f.leftCoeffOfDet)},
        {"SRNumPointsRightValue", "Num Points Right:", std::to_string(r.rightPointCount)},
        {"SRMuRightValue", "Mu Right:", ps(f.rightMeanPS)},
        {"SRSigmaRightValue", " Sigma Right:", ps(f.rightSigmaPS)},
        {"SRRightCoeffOfDetValue", " Coeff of Determination:", ps(f.rightCoeffOfDet)},
        {"SRElapsedTimeValue", "Measurement Time:", r.elapsedTime},
    };
}
