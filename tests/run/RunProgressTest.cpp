// SPDX-License-Identifier: MIT
// The progress a front end shows, over sequences of a run's events sampled on its clock.
#include "RunProgress.h"

#include <gtest/gtest.h>

namespace {

// At `at` s: a preparation of `seconds` (with the scan's time `scan` where known), the scan's estimate
// `seconds` (`grows`: it truly grew, so the time left may rise), the scan's end (seconds < 0), or the end.
struct Event {
    double at;
    double seconds;
    std::optional<double> scan = {};
    bool grows = false;
};
constexpr double kScanEnd = -1, kEnd = -2;
using Sequence = std::pair<const char*, std::vector<Event>>;

const Sequence kSequences[] = {
    // clang-format off
    {"FirstRunAlignsLongerThanTakenThenSwings", {{0, 4, {}, true}, {5, 20, {}, true}, {5.5, 18}, {6, 13},
                                                 {6.5, 18}, {12, 9}, {22, 0.5}, {22.5, kScanEnd}, {23, kEnd}}},
    // clang-format on
    {"EyeKnownFromTheRunBefore", {{0, 4, 16, true}, {4, 15}, {9, 14, {}, true}, {21, kScanEnd}, {21, kEnd}}},
    {"StoppedDuringTheLeftEdge", {{0, 4, 20, true}, {4, 20}, {6, 18}, {6.1, kScanEnd}, {6.6, kEnd}}},
    {"StoppedDuringTheAlignment", {{0, 4, {}, true}, {2, kEnd}}},
    {"OutlastsItsEstimate", {{0, 4, 10, true}, {4, 10}, {40, kScanEnd}, {40, kEnd}}},
};

class RunProgressTest : public testing::TestWithParam<Sequence> {};

TEST_P(RunProgressTest, MovesOnWithoutJumpsAndIsFullOnlyAtTheEnd) {
    RunProgress p;
    int bar = 0;
    std::optional<double> left;
    bool fitting = false;
    double t = 0;
    for (const Event& e : GetParam().second) {
        for (; t < e.at && !fitting; t += 0.25) {
            const int now = p.percent(t);
            EXPECT_TRUE(now >= bar && now <= (bar == 0 ? 1 : std::min(bar + 8, 99))) << "at " << t;
            bar = now;
            EXPECT_EQ(p.timeText(t).find("0:00"), std::string::npos) << p.timeText(t);
            const std::optional<double> shown = p.secondsLeft(t);
            EXPECT_TRUE(shown || p.timeText(t).starts_with("preparing: about ")); // a time throughout
            EXPECT_TRUE(!left || !shown || *shown <= *left + 0.25 + 1e-9); // rises by at most the time passed
            left = shown;
        }
        t = e.at;
        fitting = fitting || e.seconds == kScanEnd;
        if (e.seconds == kEnd)
            p.ended();
        else if (e.at == 0)
            p.preparing(0, e.seconds, e.scan);
        else
            p.estimated(e.at, e.seconds == kScanEnd ? std::nullopt : std::optional(e.seconds));
        if (e.grows)
            left.reset();
    }
    EXPECT_TRUE(p.percent(t) == 100 && p.timeText(t).empty());
}

INSTANTIATE_TEST_SUITE_P(Sequences, RunProgressTest, testing::ValuesIn(kSequences),
                         [](const auto& param) { return std::string(param.param.first); });

} // namespace
