// SPDX-License-Identifier: MIT
// The setup page's lists against the ranges a log file may hold: a value the page offers always reads back.
#include "SetupLists.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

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
