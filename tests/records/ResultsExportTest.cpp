// SPDX-License-Identifier: MIT
// The comma-separated export of figures and points.
#include "ResultsExport.h"

#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory, a messenger that records what it is given, and a
// fixed clock, so the time in the header is always the same.
class ResultsExportTest : public testing::Test {
protected:
    TempDir dir;
    RecordingMessenger messages;
    // These clock fields show up in the header as "7/3/2026  14:5:9".
    FixedClock clock{{2026, 7, 3, 14, 5, 9}};
    MeasurementRecord record;
    FitResults fit;
};

// Jitter figures are grouped with two decimals. The right point's UI is (40 - (-48.5)) / 100 =
// 0.885, measured from the same crossing as the left points.
TEST_F(ResultsExportTest, WritesFiguresAndNumberedPoints) {
    record.bitPeriodPS = 100;
    record.eyeCrossingPS = -48.5;
    record.leftPointCount = 2;
    record.leftEdgePoints[0][0] = -48.5; // at the crossing: 0 UI
    record.leftEdgePoints[0][1] = 2.5e-9;
    record.leftEdgePoints[1][0] = 51.5; // one bit period later: 1 UI
    record.leftEdgePoints[1][1] = 1e-12;
    record.rightPointCount = 1;
    record.rightEdgePoints[0][0] = 40;
    record.rightEdgePoints[0][1] = 1.234e-5;
    fit.leftIntersectPS = -30;
    fit.rightIntersectPS = 30;
    fit.totalJitterPS = 12.3456;
    fit.deterministicJitterPS = 1234.5;
    // A zero figure is still written as 0.00. It is not treated as missing.
    fit.randomJitterPS = 0;

    const std::string path = dir.file("out.csv");
    // A successful write returns true and sends no message.
    EXPECT_TRUE(WriteResultsCSV(record, fit, path, clock, messages));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(
        readFile(path),
        crlf({"BER Quindle Measurement Results Data", "       7/3/2026  14:5:9", " ", "Total Jitter, 12.35",
              "Deterministic Jitter, 1,234.50", "Random Jitter, 0.00", " ",
              "Point Number, Left/Right, BER, Delay (PS), Delay (UI)", " ", "01, Left, 2.50E-09, -48.5, 0",
              "02, Left, 1.00E-12, 51.5, 1", " ", "01, Right, 1.23E-05, 40, 0.885"}));
}

// A fit without figures says so where they would stand, instead of writing zeros.
TEST_F(ResultsExportTest, WithoutPointsOrFiguresSaysNone) {
    // A left intersect of kNoIntersect turns all three figures into "none", even with a total
    // jitter set. With no points, each side's block is left as a single " " line.
    const std::string path = dir.file("empty.csv");
    fit.totalJitterPS = 12.3456;
    fit.leftIntersectPS = kNoIntersect;
    WriteResultsCSV(record, fit, path, clock, messages);
    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(text.find("Total Jitter")),
              crlf({"Total Jitter, none", "Deterministic Jitter, none", "Random Jitter, none", " ",
                    "Point Number, Left/Right, BER, Delay (PS), Delay (UI)", " ", " "}));
}

// A file that is already there makes the export fail with a message naming the path, and its
// contents stay as they were.
TEST_F(ResultsExportTest, NeverReplacesAFile) {
    const std::string path = dir.file("exists.csv");
    writeFile(path, "old");
    EXPECT_FALSE(WriteResultsCSV(record, fit, path, clock, messages));
    ASSERT_EQ(messages.texts(),
              std::vector<std::string>{"Error in save to CSV file operation: File already exists: " + path});
    EXPECT_EQ(readFile(path), "old");
}

// A fault after the figures must not leave a file that looks like a complete export.
TEST_F(ResultsExportTest, PointsWithoutABitPeriodFailAndLeaveNoFile) {
    // A left point with the record's bit period left untouched fails with "Division by zero" when
    // its UI is worked out.
    record.leftPointCount = 1;
    const std::string path = dir.file("nobitperiod.csv");
    EXPECT_FALSE(WriteResultsCSV(record, fit, path, clock, messages));
    ASSERT_EQ(messages.texts(),
              std::vector<std::string>{"Error in save to CSV file operation: Division by zero"});
    // The failed export must leave no file behind, not even the figures written before the fault.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
