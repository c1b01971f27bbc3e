// SPDX-License-Identifier: MIT
// The measured points as the data page lists and prints them.
#include "MeasurementDataText.h"

#include <gtest/gtest.h>

namespace {

// The delay in UI is the delay minus the eye crossing, divided by the bit period: (-40 - (-50)) /
// 100 = 0.1 on the left and (45.5 - (-50)) / 100 = 0.955 on the right. Each side is numbered from
// 01 on its own.
TEST(MeasurementDataTextTest, ListsEachSideNumberedFromOneAroundTheSeparator) {
    MeasurementRecord r;
    r.bitPeriodPS = 100;
    r.eyeCrossingPS = -50;
    const double left[][2] = {{-50, 2.5e-9}, {-40, 1e-10}, {-30, 3e-12}};
    for (int i = 0; i < 3; ++i) {
        r.leftEdgePoints[i][0] = left[i][0];
        r.leftEdgePoints[i][1] = left[i][1];
    }
    r.leftPointCount = 3;
    r.rightEdgePoints[0][0] = 50;
    r.rightEdgePoints[0][1] = 1e-3;
    r.rightEdgePoints[1][0] = 45.5;
    r.rightEdgePoints[1][1] = 4e-5;
    r.rightPointCount = 2;
    // Each line sets its columns apart with runs of 28 and 18 spaces.
    const std::string gap28(28, ' ');
    const std::string gap18(18, ' ');
    EXPECT_EQ(*measurementDataText(r),
              "01" + gap28 + "  Left " + gap28 + "2.50E-09" + gap18 + "-50 ps" + gap18 + "0 UI\r\n" + //
                  "02" + gap28 + "  Left " + gap28 + "1.00E-10" + gap18 + "-40 ps" + gap18 + "0.1 UI\r\n" +
                  "03" + gap28 + "  Left " + gap28 + "3.00E-12" + gap18 + "-30 ps" + gap18 + "0.2 UI\r\n" +
                  "  _____  \r\n" + //
                  "01" + gap28 + " Right " + gap28 + "1.00E-03" + gap18 + "50 ps" + gap18 + "1 UI\r\n" +
                  "02" + gap28 + " Right " + gap28 + "4.00E-05" + gap18 + "45.5 ps" + gap18 + "0.955 UI\r\n");

    // A zero bit period gives an empty result, not text, because no point can be turned into UI.
    r.bitPeriodPS = 0;
    EXPECT_FALSE(measurementDataText(r));
    EXPECT_EQ(illegalBitPeriodMessage(r), "Found illegal bit period: 0");
    // With no points on either side nothing is divided, so the zero bit period is never checked
    // and only the separator line is left.
    r.leftPointCount = r.rightPointCount = 0;
    EXPECT_EQ(*measurementDataText(r), "  _____  \r\n"); // nothing to convert, nothing checked
}

// The second and third clock fields are printed before the year, and no time field gets a leading
// zero.
TEST(MeasurementDataTextTest, PrintHeaderHasTheTitleTheTimeWithoutLeadingZerosAndTheColumns) {
    EXPECT_EQ(measurementDataPrintHeader({2026, 3, 4, 5, 6, 7}),
              std::string(35, ' ') + "BER Quindle Measurement Results Data\r\n" + std::string(51, ' ') +
                  "3/4/2026  5:6:7\r\n\r\nPoint Number        Left/Right                           BER"
                  "                      Delay in PS                Delay in UI\r\n\r\n");
}

} // namespace
