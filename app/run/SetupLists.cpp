// SPDX-License-Identifier: MIT
// The choices the setup page offers for each setup value.
#include "SetupLists.h"

#include "ExtrapolationLimits.h"
#include "InstrumentModels.h"
#include "NumberFormat.h"

#include <exception>

namespace {

// One entry per exponent, both ends included: decades(3, 6) gives "1.0e-3", "1.0e-4", "1.0e-5",
// "1.0e-6". A first above last gives an empty list.
std::vector<std::string> decades(int first, int last) {
    std::vector<std::string> entries;
    for (int e = first; e <= last; ++e)
        entries.push_back("1.0e-" + std::to_string(e));
    return entries;
}

// Whole numbers from first to last inclusive: numbers(2, 10) gives nine entries, "2" up to "10".
std::vector<std::string> numbers(int first, int last) {
    std::vector<std::string> entries;
    for (int n = first; n <= last; ++n)
        entries.push_back(std::to_string(n));
    return entries;
}

// Back to back, the upper limit's default without an instrument: "1.0e-2".
constexpr int kBackToBackUpperIndex = 1;

} // namespace

SetupList upperLimitList(bool backToBack, const std::string& connectionType) {
    // Normal mode ignores the connection type: index 0 of decades(3, 6) is "1.0e-3".
    if (!backToBack)
        return {decades(3, 6), 0};
    // A connection type that finds a model takes that model's default position. Otherwise the
    // default is index 1 of decades(1, 6), which is "1.0e-2".
    const InstrumentModel* model = findInstrumentModel(connectionType);
    return {decades(1, 6), model != nullptr ? model->backToBackUpperIndex : kBackToBackUpperIndex};
}

SetupList lowerLimitList(bool backToBack) {
    // Index 4 of decades(4, 12) is "1.0e-8"; index 7 is "1.0e-11".
    return {decades(4, 12), backToBack ? 7 : 4};
}

SetupList extrapolationLimitList() {
    const auto& texts = extrapolationLimitTexts();
    return {std::vector<std::string>(texts.begin(), texts.end()), 9};
}

SetupList errorsPerPointList() {
    return {{"10", "100", "1000"}, 0};
}

SetupList maxAccumTimeList() {
    return {
        {"1", "2", "3", "4", "5", "10", "20", "30", "40", "50", "60", "100", "500", "1000", "5000", "10000"},
        5};
}

SetupList minPointsPerEdgeList(bool backToBack) {
    // Index 0 of numbers(2, 10) is "2"; index 2 is "4".
    return {numbers(2, 10), backToBack ? 0 : 2};
}

SetupList stepSizeList() {
    return {numbers(1, 10), 0};
}

SetupParameters defaultSetup(bool backToBack, const std::string& connectionType) {
    // Each value is parsed from the entry at its list's default position. at() throws if a default
    // index falls outside its list.
    const auto value = [](const SetupList& list) { return parseNumber(list.entries.at(list.defaultIndex)); };
    const auto whole = [](const SetupList& list) { return parseInt16(list.entries.at(list.defaultIndex)); };
    SetupParameters s;
    s.upperBERLimit = value(upperLimitList(backToBack, connectionType));
    s.lowerBERLimit = value(lowerLimitList(backToBack));
    // The extrapolation list is built once, so the limit and its stored index come from the same
    // list.
    const SetupList extrapolation = extrapolationLimitList();
    s.extrapolationLimit = value(extrapolation);
    s.extrapolationLimitIndex = static_cast<int16_t>(extrapolation.defaultIndex);
    s.errorsPerPoint = whole(errorsPerPointList());
    s.maxAccumTimeSec = whole(maxAccumTimeList());
    s.minPointsPerEdge = whole(minPointsPerEdgeList(backToBack));
    s.stepSizePS = whole(stepSizeList());
    s.manualStartEdges = false;
    s.backToBackMode = backToBack;
    return s;
}

// Compares parsed doubles exactly and returns the first match, so a value is found only when
// parsing an entry's text gives that very double.
int indexOfValue(const SetupList& list, double value) {
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (parseNumber(list.entries[i]) == value)
            return static_cast<int>(i);
    return -1;
}

// Taken by value, so the caller's setup is untouched. extrapolationLimitIndex, manualStartEdges
// and backToBackMode come back as they were passed in.
SetupParameters setupFromLists(const SetupListTexts& texts, SetupParameters setup) {
    setup.upperBERLimit = parseNumber(texts.upperBERLimit);
    setup.lowerBERLimit = parseNumber(texts.lowerBERLimit);
    if (texts.extrapolationLimit)
        setup.extrapolationLimit = parseNumber(*texts.extrapolationLimit);
    setup.errorsPerPoint = parseInt16(texts.errorsPerPoint);
    setup.maxAccumTimeSec = parseInt16(texts.maxAccumTimeSec);
    setup.minPointsPerEdge = parseInt16(texts.minPointsPerEdge);
    setup.stepSizePS = parseInt16(texts.stepSizePS);
    return setup;
}

StartEdges typedStartEdges(const std::string& leftText, const std::string& rightText) {
    // A run never starts from a value the boxes no longer show: both hold numbers now, or there are none.
    try {
        return {parseNumber(leftText), parseNumber(rightText)};
    } catch (const std::exception&) {
        return {};
    }
}

SetupListPositions backToBackPositions(bool backToBack) {
    SetupListPositions to;
    // Back to back gives lower index 7 ("1.0e-11") and points index 0 ("2"). Normal mode gives 4
    // ("1.0e-8") and 2 ("4").
    to.lowerBERLimit = lowerLimitList(backToBack).defaultIndex;
    to.stepSizePS = stepSizeList().defaultIndex;
    to.minPointsPerEdge = minPointsPerEdgeList(backToBack).defaultIndex;
    to.errorsPerPoint = errorsPerPointList().defaultIndex;
    return to;
}

SetupListPositions resetPositions(bool backToBack) {
    // Positions follow the field order of SetupListPositions, upper first. In back-to-back mode
    // the upper list is decades(1, 6), where "1.0e-3" sits at index 2; the empty connection type
    // only sways the default index, which this search does not read.
    return {backToBack ? indexOfValue(upperLimitList(true, {}), 1e-3) : 0,
            lowerLimitList(false).defaultIndex,
            extrapolationLimitList().defaultIndex,
            errorsPerPointList().defaultIndex,
            maxAccumTimeList().defaultIndex,
            minPointsPerEdgeList(false).defaultIndex,
            stepSizeList().defaultIndex};
}
