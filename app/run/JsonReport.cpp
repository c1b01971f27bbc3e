// SPDX-License-Identifier: MIT
// The record and fit results as one JSON object.
#include "JsonReport.h"

#include "ExtrapolationDepth.h"
#include "IntervalText.h"

#include <nlohmann/json.hpp>

namespace {

// Writes at most `count` rows and never past the table, so a count larger than the table is
// clipped and a zero or negative count gives an empty array. Each row keeps only its first two
// columns.
nlohmann::json points(const double (&table)[kPointTableRows][3], int count) {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < count && i < kPointTableRows; ++i)
        rows.push_back({table[i][0], table[i][1]});
    return rows;
}

// The fit's figures under their names; without both intersects there are no jitter figures: null,
// whatever the fields hold.
void addFitFields(nlohmann::ordered_json& j, const FitResults& f) {
    // These figures are written as they stand; only the intersects and the jitter figures below
    // are gated.
    j["leftSigmaPS"] = f.leftSigmaPS;
    j["rightSigmaPS"] = f.rightSigmaPS;
    j["leftMeanPS"] = f.leftMeanPS;
    j["rightMeanPS"] = f.rightMeanPS;
    j["leftCoeffOfDet"] = f.leftCoeffOfDet;
    j["rightCoeffOfDet"] = f.rightCoeffOfDet;
    j["optimumQ"] = f.optimumQ;
    j["optimumSamplingPointPS"] = f.optimumSamplingPointPS;
    j["optimumBER"] = f.optimumBER;
    const bool figures = hasJitterFigures(f);
    const auto figure = [figures](double v) { return figures ? nlohmann::json(v) : nlohmann::json(); };
    // An intersect of 0 or kNoIntersect means none. Its UI value is gated by the PS value it
    // belongs to, so both go null together.
    const auto intersect = [](double ps, double v) {
        return ps != 0 && ps != kNoIntersect ? nlohmann::json(v) : nlohmann::json();
    };
    j["leftIntersectPS"] = intersect(f.leftIntersectPS, f.leftIntersectPS);
    j["rightIntersectPS"] = intersect(f.rightIntersectPS, f.rightIntersectPS);
    j["leftIntersectUI"] = intersect(f.leftIntersectPS, f.leftIntersectUI);
    j["rightIntersectUI"] = intersect(f.rightIntersectPS, f.rightIntersectUI);
    j["eyeOpeningPS"] = figure(f.eyeOpeningPS);
    j["eyeOpeningUI"] = figure(f.eyeOpeningUI);
    j["totalJitterPS"] = figure(f.totalJitterPS);
    j["totalJitterUI"] = figure(f.totalJitterUI);
    j["deterministicJitterPS"] = figure(f.deterministicJitterPS);
    j["randomJitterPS"] = figure(f.randomJitterPS);
    j["randomJitterSigmaPS"] = figure(f.randomJitterSigmaPS);
    // Written either way, with the reason only when the figures are unavailable.
    j["jitterFigures"] = figures ? nlohmann::json{{"available", true}}
                                 : nlohmann::json{{"available", false}, {"reason", noJitterFiguresReason(f)}};
}

nlohmann::ordered_json intervalsObject(const FitIntervals& i) {
    // Unavailable intervals carry only the reason and the coverage, not null ranges.
    if (!i.available)
        return {{"available", false}, {"reason", i.reason}, {"covers", kIntervalsCover}};
    const auto range = [](const Interval& v) { return nlohmann::json::array({v.low, v.high}); };
    // Each range is written as [low, high]; the density range is null without a density.
    return {{"available", true},
            {"totalJitterPS", range(i.totalJitterPS)},
            {"deterministicJitterPS", range(i.deterministicJitterPS)},
            {"randomJitterSigmaPS", range(i.randomJitterSigmaPS)},
            {"eyeOpeningPS", range(i.eyeOpeningPS)},
            {"transitionDensity", i.hasDensity ? range(i.transitionDensity) : nlohmann::json()},
            {"conservative", i.conservative},
            {"resamples", i.resamples},
            {"failed", i.failed},
            {"covers", kIntervalsCover}};
}

// The fit that gave `fit`; the density-fitted fit adds the density it found for each edge.
nlohmann::ordered_json methodObject(const FitMethod& method, const FitResults& fit) {
    // Every fit names its key, whether it fitted the transition density, and its display name;
    // per-edge densities are added only for the density-fitted method.
    nlohmann::ordered_json j = {{"method", fitKey(method)},
                                {"transitionDensity", method.transitionDensity},
                                {"name", fitMethodName(method)}};
    if (method.densityFitted) {
        j["leftDensity"] = fit.leftDensity;
        j["rightDensity"] = fit.rightDensity;
    }
    return j;
}

nlohmann::ordered_json goodnessObject(const GoodnessOfFit& g) {
    const auto edge = [](const EdgeGoodness& e) {
        // An unknown edge keeps the same three keys with null values, so each edge object has one
        // shape.
        return e.known
                   ? nlohmann::ordered_json{{"chiSquare", e.chiSquare}, {"dof", e.dof}, {"pValue", e.pValue}}
                   : nlohmann::ordered_json{{"chiSquare", nullptr}, {"dof", nullptr}, {"pValue", nullptr}};
    };
    return {{"left", edge(g.left)}, {"right", edge(g.right)}};
}

nlohmann::ordered_json fitObject(const QualifiedFit& q, const std::string& assumptions) {
    // ordered_json keeps insertion order, so every fit reads fit, its figures, intervals,
    // goodnessOfFit and assumptions in that order.
    nlohmann::ordered_json j;
    j["fit"] = methodObject(q.method, q.fit);
    addFitFields(j, q.fit);
    j["intervals"] = intervalsObject(q.intervals);
    j["goodnessOfFit"] = goodnessObject(q.goodness);
    j["assumptions"] = assumptions;
    return j;
}

// The best estimate as the other fits are given; without one, no fit and the reason there is none.
nlohmann::ordered_json bestObject(const BestEstimate& best) {
    // The full object is built even without a best estimate. Its fit is then nulled, and the
    // jitterFigures that addFitFields wrote is replaced with the best estimate's own reason; the
    // other figures stay as written.
    nlohmann::ordered_json j = fitObject(best.qualified, best.assumptions);
    if (!best.available) {
        j["fit"] = nullptr;
        j["jitterFigures"] = {{"available", false}, {"reason", best.reason}};
    }
    return j;
}

nlohmann::ordered_json reportObject(const ProgramState& state, const std::vector<std::string>& messages) {
    const MeasurementRecord& r = state.record;
    const SetupParameters& s = r.setup;
    const FitResults& f = state.fit;
    // Doubles are written in their shortest form that reads back to the same value; NaN and infinities
    // have no JSON form and are written as null.
    nlohmann::ordered_json j;
    // Keys appear in the output in the order they are set here.
    j["Frequency"] = r.Frequency;
    j["bitPeriodPS"] = r.bitPeriodPS;
    j["EyeWidth"] = r.EyeWidth;
    j["EyeCenter"] = r.EyeCenter;
    j["leftStartPS"] = r.leftStartPS;
    j["rightStartPS"] = r.rightStartPS;
    j["eyeCrossingPS"] = r.eyeCrossingPS;
    j["minDelayPS"] = r.minDelayPS;
    j["maxDelayPS"] = r.maxDelayPS;
    j["elapsedTime"] = r.elapsedTime;
    j["runFault"] = r.runFault;
    j["upperBERLimit"] = s.upperBERLimit;
    j["lowerBERLimit"] = s.lowerBERLimit;
    j["extrapolationLimit"] = s.extrapolationLimit;
    j["extrapolationLimitIndex"] = s.extrapolationLimitIndex;
    j["errorsPerPoint"] = s.errorsPerPoint;
    j["maxAccumTimeSec"] = s.maxAccumTimeSec;
    j["minPointsPerEdge"] = s.minPointsPerEdge;
    j["stepSizePS"] = s.stepSizePS;
    j["manualStartEdges"] = s.manualStartEdges;
    j["backToBackMode"] = s.backToBackMode;
    // The accumulation mode as text: "early" when accumulations are decided early, "full"
    // otherwise.
    j["accumulate"] = s.decideEarly ? "early" : "full";
    // A target of 0 or below means none and is written as null.
    j["targetTJPS"] = s.targetTJPS > 0 ? nlohmann::ordered_json(s.targetTJPS) : nullptr;
    j["maxTimeSec"] = s.maxTimeSec;
    j["retries"] = s.retries;
    j["leftPointCount"] = r.leftPointCount;
    j["rightPointCount"] = r.rightPointCount;
    // The top-level figures come from state.fit and the top-level intervals from state.intervals,
    // beside the per-fit objects under "fits" below.
    addFitFields(j, f);
    const ExtrapolationDepth depth = extrapolationDepth(r, f);
    const auto decades = [](const std::optional<double>& d) {
        return d ? nlohmann::json(*d) : nlohmann::json();
    };
    j["extrapolationDecades"] = {{"left", decades(depth.leftDecades)},
                                 {"right", decades(depth.rightDecades)}};
    j["intervals"] = intervalsObject(state.intervals);
    j["fit"] = methodObject(state.fitMethod, state.fit);
    // The two fits side by side, each with its own figures and intervals under the names above.
    const FitPair pair = fitPair(state);
    const auto assumptions = [&state](const QualifiedFit& q) {
        return fitAssumptions(q.method, q.fit, state.best);
    };
    // The standard and exact fits get their assumptions from fitAssumptions against the best
    // estimate; the best carries its own.
    j["fits"] = {{"standard", fitObject(pair.standard, assumptions(pair.standard))},
                 {"exact", fitObject(pair.exact, assumptions(pair.exact))},
                 {"best", bestObject(state.best)}};
    j["goodnessOfFit"] = goodnessObject(state.goodness);
    j["fitWarnings"] = fitWarnings(state);
    j["fitNotes"] = fitNotes(state);
    // Point tables are clipped to the counts written above.
    j["leftEdgePoints"] = points(r.leftEdgePoints, r.leftPointCount);
    j["rightEdgePoints"] = points(r.rightEdgePoints, r.rightPointCount);
    j["messages"] = messages;
    return j;
}

// Texts are single-byte; anything that is not valid UTF-8 is replaced rather than failing the output.
std::string dump(const nlohmann::ordered_json& j) {
    // Indents by two spaces and turns ensure_ascii off, so valid non-ASCII bytes pass through
    // unescaped.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

// The plain report: record, setup, fits and messages, with no readings.
std::string jsonReport(const ProgramState& state, const std::vector<std::string>& messages) {
    return dump(reportObject(state, messages));
}

std::string measureJsonReport(const ProgramState& state, const std::vector<std::string>& messages,
                              const std::string& logFile, const std::vector<ScanReading>& readings,
                              double elapsedSec) {
    // Starts from the plain report so its keys come first; logFile, readings and elapsedSec follow
    // in that order.
    nlohmann::ordered_json j = reportObject(state, messages);
    j["logFile"] = logFile;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ScanReading& r : readings) {
        // Edge, kind and verdict are written through their name functions.
        nlohmann::ordered_json reading = {{"edge", edgeName(r.edge)}, {"index", r.index},
                                          {"delayPS", r.delayPS},     {"ber", r.ber},
                                          {"kind", kindName(r.kind)}, {"verdict", verdictName(r.verdict)},
                                          {"stored", r.stored},       {"seconds", r.seconds}};
        // A failed reading counted nothing: its counts and interval are null.
        const bool counted = r.bits > 0;
        // `counted` decides from bits alone: a reading with 0 bits writes null for errors, bits,
        // berLow and berHigh, even if its interval holds values.
        const auto value = [&](double v) { return counted ? nlohmann::ordered_json(v) : nullptr; };
        reading["errors"] = value(r.errors);
        reading["bits"] = value(r.bits);
        reading["berLow"] = value(r.interval.low);
        reading["berHigh"] = value(r.interval.high);
        // Ended by its error count: its errors fixed and its bits random.
        reading["gated"] = r.gated;
        // gated and decidedEarly are written for every reading, counted or not.
        reading["decidedEarly"] = r.decidedEarly;
        list.push_back(reading);
    }
    j["readings"] = list;
    j["elapsedSec"] = elapsedSec;
    return dump(j);
}
