// SPDX-License-Identifier: MIT
// Durations as text, in every format code.
#include "ElapsedTime.h"

#include <gtest/gtest.h>

namespace {

// Turns seconds into days, the unit FormatElapsedTime takes: 309 s becomes 309/86400.
double seconds(double s) {
    return s / 86400;
}

struct Case {
    double secs;
    const char* code;
    const char* text;
};

// Names a row by its seconds and format code in failure output.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.secs << " s as " << c.code;
}

class ElapsedTimeFormat : public testing::TestWithParam<Case> {};

TEST_P(ElapsedTimeFormat, GivesTheText) {
    EXPECT_EQ(FormatElapsedTime(seconds(GetParam().secs), GetParam().code), GetParam().text);
}

// 93784 s is 1 day 2 h 3 min 4 s, so H:MM:SS gives 26:03:04 and M S gives 1563 minutes 4 seconds.
// Singular and plural follow the count. An unknown code, even one differing only in case, or an
// empty code gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Codes, ElapsedTimeFormat,
    testing::Values(Case{0, "H:MM:SS", "0:00:00"}, Case{309, "H:MM:SS", "0:05:09"},
                    Case{93784, "H:MM:SS", "26:03:04"}, // hours never wrap at 24
                    Case{61, "M S", "1 Minute 1 Second"}, Case{0, "M S", "0 Minutes 0 Seconds"},
                    Case{93784, "M S", "1563 Minutes 4 Seconds"}, Case{3600, "D H", "0 Days 1 Hour"},
                    Case{93784, "D H", "1 Day 2 Hours"}, Case{93784, "D H:MM", "1 Day 2:03"},
                    Case{93784, "D HH:MM", "1 Day 02:03"}, Case{93784, "D H:MM:SS", "1 Day 2:03:04"},
                    Case{93784, "D HH:MM:SS", "1 Day 02:03:04"}, Case{180000, "D H", "2 Days 2 Hours"},
                    Case{3660, "H M", "1 Hour 1 Minute"}, Case{7320, "H M", "2 Hours 2 Minutes"},
                    Case{93784, "H:MM", "26:03"}, Case{309, "h:mm:ss", ""}, Case{309, "", ""},
                    // Halves go to the even second.
                    Case{0.5, "H:MM:SS", "0:00:00"}, Case{1.5, "H:MM:SS", "0:00:02"},
                    // A run across midnight: the magnitude with a minus sign.
                    Case{-309, "H:MM:SS", "-0:05:09"}, Case{-61, "M S", "-1 Minute 1 Second"}));

} // namespace
