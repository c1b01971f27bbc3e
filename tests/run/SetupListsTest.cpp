// SPDX-License-Identifier: MIT
// The setup page's lists: against the ranges a log file may hold (a value the page offers always reads
// back), what their texts give, and where a back-to-back switch or a reset moves them.
#include "SetupLists.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace {

using Texts = std::vector<std::string>;

// The entry each list shows at `to`, "-" for a list left where it is.
Texts shownAt(const SetupListPositions& to, bool backToBack) {
    // The lambda maps each list and optional position to the entry's text; an empty position gives
    // "-", and a position past the entries makes at() throw, so the test fails at once instead of
    // reading outside the list.
    const auto at = [](const SetupList& list, std::optional<int> position) {
        return position ? list.entries.at(static_cast<size_t>(*position)) : "-";
    };
    // The texts come in the fields' fixed order: upper and lower BER limit, extrapolation limit,
    // errors per point, accumulation time, points per edge, step size.
    return {at(upperLimitList(backToBack, ""), to.upperBERLimit),
            at(lowerLimitList(backToBack), to.lowerBERLimit),
            at(extrapolationLimitList(), to.extrapolationLimit),
            at(errorsPerPointList(), to.errorsPerPoint),
            at(maxAccumTimeList(), to.maxAccumTimeSec),
            at(minPointsPerEdgeList(backToBack), to.minPointsPerEdge),
            at(stepSizeList(), to.stepSizePS)};
}

// setupFromLists takes its texts in the same seven-field order and parses each into its field, so
// "1.0e-4" in the first slot gives an upperBERLimit of 1e-4.
TEST(SetupListsTest, TheShownTextsGiveTheSetupAndAListWithoutAnEntryKeepsItsLimit) {
    SetupParameters before;
    before.extrapolationLimit = 1e-7;
    const SetupParameters s = setupFromLists({"1.0e-4", "1.0e-9", "1.0e-12", "100", "20", "5", "3"}, before);
    EXPECT_EQ(
        (std::vector<double>{s.upperBERLimit, s.lowerBERLimit, s.extrapolationLimit, double(s.errorsPerPoint),
                             double(s.maxAccumTimeSec), double(s.minPointsPerEdge), double(s.stepSizePS)}),
        (std::vector<double>{1e-4, 1e-9, 1e-12, 100, 20, 5, 3}));
    // An empty slot leaves that field as it was in the setup passed in, so the extrapolation limit
    // keeps the 1e-7 set on before.
    EXPECT_EQ(
        setupFromLists({"1.0e-3", "1.0e-8", std::nullopt, "10", "10", "4", "1"}, before).extrapolationLimit,
        1e-7);
}

TEST(SetupListsTest, TypedStartEdgesAreTwoNumbersOrNone) {
    using Case = std::tuple<std::string, std::string, std::pair<double, double>>;
    // Only two finite numbers are taken. Text that is not a number, infinity, or a value past the
    // range of double all give 0 for both edges, not just for the bad one.
    for (const auto& [left, right, edges] : std::vector<Case>{{"-30", "30", {-30, 30}},
                                                              {"abc", "30", {0, 0}},
                                                              {"30", "inf", {0, 0}},
                                                              {"1e999", "1", {0, 0}}}) {
        const StartEdges e = typedStartEdges(left, right);
        EXPECT_EQ(std::pair(e.leftPS, e.rightPS), edges) << left << " " << right;
    }
}

// A reset gives the same normal texts in either mode, even though back-to-back mode fills a
// different upper list. A back-to-back switch leaves the upper, extrapolation and
// accumulation-time lists where they are, and in that mode moves the lower limit to 1.0e-11 and
// the points per edge to 2.
TEST(SetupListsTest, ASwitchMovesToTheModesDefaultsAndAResetToTheNormalOnesInEitherUpperList) {
    const Texts normal{"1.0e-3", "1.0e-8", "1.0e-12", "10", "10", "4", "1"};
    EXPECT_EQ(shownAt(resetPositions(false), false), normal);
    EXPECT_EQ(shownAt(resetPositions(true), true), normal);
    EXPECT_EQ(shownAt(backToBackPositions(true), true), (Texts{"-", "1.0e-11", "-", "10", "-", "2", "1"}));
    EXPECT_EQ(shownAt(backToBackPositions(false), false), (Texts{"-", "1.0e-8", "-", "10", "-", "4", "1"}));
    // The upper list is filled anew in each mode; in back-to-back mode at a default by instrument.
    for (const auto& [type, upper] : std::map<std::string, double>{
             {"QX318-GPIB", 1e-2}, {"None", 1e-2}, {"QX460-GPIB", 1e-3}, {"QX460-DCOM", 1e-3}})
        EXPECT_EQ(upperLimitList(true, type).defaultIndex, indexOfValue(upperLimitList(true, type), upper))
            << type;
}

TEST(SetupListsTest, SpanTheRangesALogMayHold) {
    // Every entry must parse with std::stod, which throws on non-numeric text; the list's lowest
    // and highest values are then compared with the range a log may hold.
    const auto span = [](const SetupList& list) {
        std::vector<double> values;
        for (const std::string& e : list.entries)
            values.push_back(std::stod(e));
        return std::pair{*std::min_element(values.begin(), values.end()),
                         *std::max_element(values.begin(), values.end())};
    };
    const auto expectSpan = [&](const SetupList& list, SetupRange range) {
        // The list's first entry is printed so that a failure shows which list it was.
        EXPECT_EQ(span(list), (std::pair{range.low, range.high})) << list.entries.front();
    };
    expectSpan(upperLimitList(true, ""), kUpperBERLimitRange);
    expectSpan(lowerLimitList(false), kLowerBERLimitRange);
    expectSpan(errorsPerPointList(), kErrorsPerPointRange);
    expectSpan(maxAccumTimeList(), kMaxAccumTimeRange);
    expectSpan(minPointsPerEdgeList(false), kMinPointsPerEdgeRange);
    expectSpan(stepSizeList(), kStepSizeRange);
}

} // namespace
