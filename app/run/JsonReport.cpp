// SPDX-License-Identifier: MIT
// The record and fit results as one JSON object.
#include "JsonReport.h"

#include "ExtrapolationDepth.h"

#include <nlohmann/json.hpp>

namespace {

nlohmann::json points(const double (&table)[kPointTableRows][3], int count) {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < count && i < kPointTableRows; ++i)
        rows.push_back({table[i][0], table[i][1]});
    return rows;
}

nlohmann::ordered_json reportObject(const ProgramState& state, const std::vector<std::string>& messages) {
    const MeasurementRecord& r = state.record;
    const SetupParameters& s = r.setup;
    const FitResults& f = state.fit;
    // Doubles are written in their shortest form that reads back to the same value; NaN and infinities
    // have no JSON form and are written as null.
    nlohmann::ordered_json j;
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
    j["leftPointCount"] = r.leftPointCount;
    j["rightPointCount"] = r.rightPointCount;
    j["leftSigmaPS"] = f.leftSigmaPS;
    j["rightSigmaPS"] = f.rightSigmaPS;
    j["leftMeanPS"] = f.leftMeanPS;
    j["rightMeanPS"] = f.rightMeanPS;
    j["leftCoeffOfDet"] = f.leftCoeffOfDet;
    j["rightCoeffOfDet"] = f.rightCoeffOfDet;
    j["optimumQ"] = f.optimumQ;
    j["optimumSamplingPointPS"] = f.optimumSamplingPointPS;
    j["optimumBER"] = f.optimumBER;
    // Without both intersects there are no jitter figures: null, whatever the fields hold.
    const bool figures = hasJitterFigures(f);
    const auto figure = [figures](double v) { return figures ? nlohmann::json(v) : nlohmann::json(); };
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
    j["jitterFigures"] = figures ? nlohmann::json{{"available", true}}
                                 : nlohmann::json{{"available", false}, {"reason", noJitterFiguresReason(f)}};
    const ExtrapolationDepth depth = extrapolationDepth(r, f);
    const auto decades = [](const std::optional<double>& d) {
        return d ? nlohmann::json(*d) : nlohmann::json();
    };
    j["extrapolationDecades"] = {{"left", decades(depth.leftDecades)},
                                 {"right", decades(depth.rightDecades)}};
    const FitIntervals& i = state.intervals;
    if (i.available) {
        const auto range = [](const Interval& v) { return nlohmann::json::array({v.low, v.high}); };
        j["intervals"] = {{"available", true},
                          {"totalJitterPS", range(i.totalJitterPS)},
                          {"deterministicJitterPS", range(i.deterministicJitterPS)},
                          {"randomJitterSigmaPS", range(i.randomJitterSigmaPS)},
                          {"eyeOpeningPS", range(i.eyeOpeningPS)},
                          {"conservative", i.conservative},
                          {"resamples", i.resamples},
                          {"failed", i.failed}};
    } else {
        j["intervals"] = {{"available", false}, {"reason", i.reason}};
    }
    j["fit"] = {{"method", state.fitMethod.exactGaussian ? "exact" : "standard"},
                {"transitionDensity", state.fitMethod.transitionDensity},
                {"name", fitMethodName(state.fitMethod)}};
    j["leftEdgePoints"] = points(r.leftEdgePoints, r.leftPointCount);
    j["rightEdgePoints"] = points(r.rightEdgePoints, r.rightPointCount);
    j["messages"] = messages;
    return j;
}

// Texts are single-byte; anything that is not valid UTF-8 is replaced rather than failing the output.
std::string dump(const nlohmann::ordered_json& j) {
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string jsonReport(const ProgramState& state, const std::vector<std::string>& messages) {
    return dump(reportObject(state, messages));
}

std::string measureJsonReport(const ProgramState& state, const std::vector<std::string>& messages,
                              const std::string& logFile, const std::vector<ScanReading>& readings,
                              double elapsedSec) {
    nlohmann::ordered_json j = reportObject(state, messages);
    j["logFile"] = logFile;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ScanReading& r : readings)
        list.push_back({{"edge", edgeName(r.edge)},
                        {"index", r.index},
                        {"delayPS", r.delayPS},
                        {"ber", r.ber},
                        {"kind", kindName(r.kind)},
                        {"verdict", verdictName(r.verdict)},
                        {"seconds", r.seconds}});
    j["readings"] = list;
    j["elapsedSec"] = elapsedSec;
    return dump(j);
}
