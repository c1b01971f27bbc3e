// SPDX-License-Identifier: MIT
// The figures of the results page as text.
#include "ResultsTable.h"

#include "NumberFormat.h"

namespace {

// A zero setup value is shown as an empty field rather than formatted.
std::string scientificOrEmpty(double v) {
    return v == 0 ? std::string() : formatScientific(v);
}
// The same for whole numbers: zero errors per step, for instance, shows blank.
std::string integerOrEmpty(int v) {
    return v == 0 ? std::string() : std::to_string(v);
}
// Two decimals, grouped; used for UI values and coefficients of determination as well as for
// picoseconds.
std::string ps(double v) {
    return formatGrouped(v, 2);
}

} // namespace

// Each row gives the element key, its caption and its text, in the page's order.
std::vector<ResultsRow> resultsPageRows(const MeasurementRecord& r, const FitResults& f) {
    const SetupParameters& s = r.setup;
    // An optimum BER of zero or less shows "< 1.00E-500"; point counts are plain integers, and the
    // elapsed time is the record's own text.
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
        {"CREyeOpeningValue", "Eye Opening (ps):", ps(f.eyeOpeningPS)},
        {"CREyeOpeningUIValue", "Eye Opening (UI):", ps(f.eyeOpeningUI)},
        {"CRLeftUIValue", "Left Intersect (UI):", formatGrouped(f.leftIntersectUI, 4)},
        {"CRRightUIValue", "Right Intersect (UI):", formatGrouped(f.rightIntersectUI, 4)},
        {"CRTJUIValue", "TJ (UI):", ps(f.totalJitterUI)},
        {"CRTJPSValue", "TJ (ps):", ps(f.totalJitterPS)},
        {"CRDJPSValue", "DJ (ps):", ps(f.deterministicJitterPS)},
        {"CRRJPSValue", "RJ pk-pk (ps):", ps(f.randomJitterPS)},
        {"CRRJSigmaPSValue", "RJ sigma (ps):", ps(f.randomJitterSigmaPS)},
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
