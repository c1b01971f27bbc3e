// SPDX-License-Identifier: MIT
// The setup page's lists: against the ranges a log file may hold (a value the page offers always reads
// back), what their texts give, and where a back-to-back switch or a reset moves them.
#include "SetupLists.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// The entry each list shows at `to` in either mode, "-" for a list left where it is.
Texts shownAt(const SetupListPositions& to, bool backToBack) {
    const auto at = [](const SetupList& list, std::optional<int> position) {
        return position ? list.entries.at(static_cast<size_t>(*position)) : "-";
    };
    return {at(upperLimitList(backToBack, ""), to.upperBERLimit),
            at(lowerLimitList(backToBack), to.lowerBERLimit),
            at(extrapolationLimitList(), to.extrapolationLimit),
            at(errorsPerPointList(), to.errorsPerPoint),
            at(maxAccumTimeList(), to.maxAccumTimeSec),
            at(minPointsPerEdgeList(backToBack), to.minPointsPerEdge),
            at(stepSizeList(), to.stepSizePS)};
}

TEST(SetupListsTest, TheShownTextsGiveTheSetupAndAListWithoutAnEntryKeepsItsLimit) {
    SetupParameters before;
    before.extrapolationLimit = 1e-7;
    before.manualStartEdges = true;
    const SetupParameters s = setupFromLists({"1.0e-4", "1.0e-9", "1.0e-12", "100", "20", "5", "3"}, before);
    EXPECT_EQ(
        std::vector<double>({s.upperBERLimit, s.lowerBERLimit, s.extrapolationLimit, double(s.errorsPerPoint),
                             double(s.maxAccumTimeSec), double(s.minPointsPerEdge), double(s.stepSizePS)}),
        std::vector<double>({1e-4, 1e-9, 1e-12, 100, 20, 5, 3}));
    EXPECT_EQ(s.extrapolationLimitIndex, before.extrapolationLimitIndex); // the pick's to set
    EXPECT_TRUE(s.manualStartEdges);
    EXPECT_EQ(
        setupFromLists({"1.0e-3", "1.0e-8", std::nullopt, "10", "10", "4", "1"}, before).extrapolationLimit,
        1e-7);
}

TEST(SetupListsTest, TypedStartEdgesAreTwoNumbersOrNone) {
    const std::vector<std::tuple<std::string, std::string, double, double>> cases = {
        {"-30", "30", -30, 30}, {" 12.5", "1e1", 12.5, 10}, {"abc", "30", 0, 0}, {"30", "inf", 0, 0},
        {"", "1", 0, 0},        {"1e999", "1", 0, 0}};
    for (const auto& [left, right, leftPS, rightPS] : cases) {
        const StartEdges edges = typedStartEdges(left, right);
        EXPECT_EQ(edges.leftPS, leftPS) << left << " " << right;
        EXPECT_EQ(edges.rightPS, rightPS) << left << " " << right;
    }
}

TEST(SetupListsTest, BackToBackMovesTheRangePointsStepAndErrorsToTheModesDefaults) {
    EXPECT_EQ(shownAt(backToBackPositions(true), true), (Texts{"-", "1.0e-11", "-", "10", "-", "2", "1"}));
    EXPECT_EQ(shownAt(backToBackPositions(false), false), (Texts{"-", "1.0e-8", "-", "10", "-", "4", "1"}));
    // Each mode has an upper list of its own; in back-to-back mode its default depends on the instrument.
    EXPECT_EQ(upperLimitList(false, "QX460-GPIB").entries.size(), 4u);
    for (const auto& [type, upper] : {std::pair{"QX318-GPIB", "1.0e-2"},
                                      {"None", "1.0e-2"},
                                      {"QX460-GPIB", "1.0e-3"},
                                      {"QX460-DCOM", "1.0e-3"}}) {
        const SetupList list = upperLimitList(true, type);
        EXPECT_EQ(list.entries.size(), 6u);
        EXPECT_EQ(list.entries.at(static_cast<size_t>(list.defaultIndex)), upper) << type;
    }
}

TEST(SetupListsTest, ResetGivesTheNormalDefaultsAndBackToBackKeepsItsUpperList) {
    const Texts normal{"1.0e-3", "1.0e-8", "1.0e-12", "10", "10", "4", "1"};
    EXPECT_EQ(shownAt(resetPositions(false), false), normal);
    EXPECT_EQ(shownAt(resetPositions(true), true), normal);
}

TEST(SetupListsTest, SpanTheRangesALogMayHold) {
    const auto span = [](const SetupList& list) {
        std::vector<double> values;
        for (const std::string& e : list.entries)
            values.push_back(std::stod(e));
        return std::pair{*std::min_element(values.begin(), values.end()),
                         *std::max_element(values.begin(), values.end())};
    };
    const auto expectSpan = [&](const SetupList& list, SetupRange range) {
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
