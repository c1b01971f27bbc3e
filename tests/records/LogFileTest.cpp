// SPDX-License-Identifier: MIT
// Writing the log file, reading it back, and the read's failure rules.
#include "LogFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

MeasurementRecord sampleRecord() {
    MeasurementRecord r;
    r.Frequency = 1e10;
    r.EyeWidth = 84.7;
    r.EyeCenter = 1.5;
    r.elapsedTime = "0:04:37";
    r.setup.upperBERLimit = 1e-3;
    r.setup.lowerBERLimit = 1e-10;
    r.setup.extrapolationLimit = 1e-12;
    r.setup.errorsPerPoint = 10;
    r.setup.maxAccumTimeSec = 10;
    r.setup.minPointsPerEdge = 4;
    r.setup.stepSizePS = 1;
    r.leftPointCount = 3;
    const double left[3][2] = {{-41, 5.06212e-4}, {-40, 5.54247e-6}, {-39, 6.44966e-8}};
    for (int i = 0; i < 3; ++i) {
        r.leftEdgePoints[i][0] = left[i][0];
        r.leftEdgePoints[i][1] = left[i][1];
    }
    r.rightPointCount = 2;
    r.rightEdgePoints[0][0] = 43;
    r.rightEdgePoints[0][1] = 2.5e-9;
    r.rightEdgePoints[1][0] = 42;
    r.rightEdgePoints[1][1] = 1e-12;
    return r;
}

const char* const kHeader = "             Delay         BER";

class LogFileTest : public testing::Test {
protected:
    TempDir dir;
    RecordingMessenger messages;
};

TEST_F(LogFileTest, WritesTheExactLines) {
    const std::string path = dir.file("log.txt");
    WriteLogFile(sampleRecord(), path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(readFile(path), crlf({"Frequency:",
                                    "10000000000",
                                    "upperBERLimit:",
                                    "0.001",
                                    "lowerBERLimit:",
                                    "1E-10",
                                    "extrapolationLimit:",
                                    "1E-12",
                                    "errorsPerPoint:",
                                    "10",
                                    "maxAccumTimeSec:",
                                    "10",
                                    "minPointsPerEdge:",
                                    "4",
                                    "stepSizePS:",
                                    "1",
                                    "EyeWidth:",
                                    "84.7",
                                    "EyeCenter:",
                                    "1.5",
                                    "elapsedTime:",
                                    "0:04:37",
                                    kHeader,
                                    "Left Edge:",
                                    "3",
                                    "            -41   ,   0.000506212",
                                    "            -40   ,   5.54247E-06",
                                    "            -39   ,   6.44966E-08",
                                    " ",
                                    " ",
                                    kHeader,
                                    "Right Edge:",
                                    "2",
                                    "            43   ,   2.5E-09",
                                    "            42   ,   1E-12"}));
}

TEST_F(LogFileTest, EmptySidesAndEmptyElapsedTime) {
    MeasurementRecord r;
    const std::string path = dir.file("empty.txt");
    WriteLogFile(r, path, messages);
    const std::string text = readFile(path);
    EXPECT_NE(text.find("elapsedTime:\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("Left Edge:\r\n0\r\n \r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 16), "Right Edge:\r\n0\r\n");
}

TEST_F(LogFileTest, WrittenAndReadBackGivesTheSameRecord) {
    const MeasurementRecord original = sampleRecord();
    const std::string path = dir.file("round.txt");
    WriteLogFile(original, path, messages);

    MeasurementRecord back;
    ReadDataFile(back, path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(back.Frequency, original.Frequency);
    EXPECT_EQ(back.EyeWidth, original.EyeWidth);
    EXPECT_EQ(back.EyeCenter, original.EyeCenter);
    EXPECT_EQ(back.elapsedTime, original.elapsedTime);
    EXPECT_EQ(back.setup.upperBERLimit, original.setup.upperBERLimit);
    EXPECT_EQ(back.setup.lowerBERLimit, original.setup.lowerBERLimit);
    EXPECT_EQ(back.setup.extrapolationLimit, original.setup.extrapolationLimit);
    EXPECT_EQ(back.setup.errorsPerPoint, 10);
    EXPECT_EQ(back.setup.maxAccumTimeSec, 10);
    EXPECT_EQ(back.setup.minPointsPerEdge, 4);
    EXPECT_EQ(back.setup.stepSizePS, 1);
    ASSERT_EQ(back.leftPointCount, 3);
    ASSERT_EQ(back.rightPointCount, 2);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(back.leftEdgePoints[i][c], original.leftEdgePoints[i][c]);
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(back.rightEdgePoints[i][c], original.rightEdgePoints[i][c]);
    // Derived on reading.
    EXPECT_DOUBLE_EQ(back.bitPeriodPS, 100);
    EXPECT_DOUBLE_EQ(back.leftStartPS, 1.5 - 42.35);
    EXPECT_DOUBLE_EQ(back.rightStartPS, 42.35 + 1.5);
    EXPECT_DOUBLE_EQ(back.eyeCrossingPS, 1.5 - 50);
}

TEST_F(LogFileTest, KeysInAnyOrderLfOnlyAndUnknownLinesSkipped) {
    const std::string path = dir.file("order.txt");
    writeFile(path, "EyeCenter:\n2\nsome note\nstepSizePS:\n3\nFrequency:\n2500000000\nEyeWidth:\n300\n"
                    "Left Edge:\n1\n5,1E-06\nRight Edge:\n1\n   300   ,   2E-07   \n");
    MeasurementRecord r;
    ReadDataFile(r, path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(r.EyeCenter, 2);
    EXPECT_EQ(r.setup.stepSizePS, 3);
    EXPECT_EQ(r.bitPeriodPS, 400);
    EXPECT_EQ(r.leftPointCount, 1);
    EXPECT_EQ(r.leftEdgePoints[0][0], 5);
    EXPECT_EQ(r.leftEdgePoints[0][1], 1e-6);
    EXPECT_EQ(r.rightEdgePoints[0][0], 300);
    EXPECT_EQ(r.rightEdgePoints[0][1], 2e-7);
}

TEST_F(LogFileTest, KeyWithTrailingSpaceIsSkippedWithItsValue) {
    const std::string path = dir.file("space.txt");
    writeFile(path, crlf({"EyeWidth: ", "77", "EyeCenter:", "3"}));
    MeasurementRecord r;
    r.EyeWidth = 11;
    ReadDataFile(r, path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(r.EyeWidth, 11);
    EXPECT_EQ(r.EyeCenter, 3);
}

TEST_F(LogFileTest, WithoutLeftEdgeOnlyHeaderFieldsChangeAndTablesClear) {
    const std::string path = dir.file("header.txt");
    writeFile(path, crlf({"EyeWidth:", "50"}));
    MeasurementRecord r = sampleRecord();
    ReadDataFile(r, path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(r.EyeWidth, 50);
    EXPECT_EQ(r.leftPointCount, 3);
    EXPECT_EQ(r.rightPointCount, 2);
    EXPECT_EQ(r.leftEdgePoints[0][1], 0);
    EXPECT_EQ(r.rightEdgePoints[1][0], 0);
}

TEST_F(LogFileTest, FileEndingWithinLeftRowsLeavesRightSideAlone) {
    const std::string path = dir.file("short.txt");
    writeFile(path, crlf({"Left Edge:", "3", "1 , 1E-03"}));
    MeasurementRecord r = sampleRecord();
    ReadDataFile(r, path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(r.leftPointCount, 3);
    EXPECT_EQ(r.leftEdgePoints[0][0], 1);
    EXPECT_EQ(r.rightPointCount, 2);
}

TEST_F(LogFileTest, CountOfZeroGivesAnEmptySide) {
    const std::string path = dir.file("zero.txt");
    writeFile(path, crlf({"Frequency:", "1E10", "Left Edge:", "0", "Right Edge:", "1", "40 , 1E-05"}));
    MeasurementRecord r = sampleRecord();
    ReadDataFile(r, path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(r.leftPointCount, 0);
    EXPECT_EQ(r.rightPointCount, 1);
    EXPECT_EQ(r.rightEdgePoints[0][0], 40);
}

struct BadFile {
    const char* name;
    std::string content;
    const char* description; // a piece the failure's description must hold
};

void PrintTo(const BadFile& p, std::ostream* out) {
    *out << p.name;
}

class LogFileFailure : public LogFileTest, public testing::WithParamInterface<BadFile> {};

TEST_P(LogFileFailure, FailsTheReadWithTheDataFileMessage) {
    const std::string path = dir.file("bad.txt");
    writeFile(path, GetParam().content);
    MeasurementRecord r = sampleRecord();
    ReadDataFile(r, path, messages);
    ASSERT_EQ(messages.messages().size(), 1u);
    const std::string& text = messages.messages()[0].text;
    EXPECT_EQ(text.rfind("Error in Data file operation: ", 0), 0u) << text;
    EXPECT_NE(text.find(GetParam().description), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileFailure,
    testing::Values(BadFile{"FrequencyZero", crlf({"Frequency:", "0"}), "Division by zero"},
                    BadFile{"NotANumber", crlf({"EyeWidth:", "wide"}), "Type mismatch"},
                    BadFile{"KeyIsLastLine", crlf({"EyeWidth:"}), "Input past end of file"},
                    BadFile{"LeftEdgeIsLastLine", crlf({"Left Edge:"}), "Input past end of file"},
                    BadFile{"RightEdgeIsLastLine", crlf({"Left Edge:", "0", "Right Edge:"}),
                            "Input past end of file"},
                    BadFile{"PointWithoutComma", crlf({"Left Edge:", "1", "5 1E-06"}), "comma"},
                    BadFile{"PointNotANumber", crlf({"Left Edge:", "1", "5, x"}), "Type mismatch"},
                    BadFile{"IntegerOverflow", crlf({"stepSizePS:", "40000"}), "Overflow"},
                    BadFile{"CountAboveTable", crlf({"Left Edge:", "202", "1, 1"}), "out of range"},
                    BadFile{"NegativeCount", crlf({"Left Edge:", "-1", "1, 1"}), "out of range"}),
    [](const auto& p) { return p.param.name; });

TEST_F(LogFileTest, FailureKeepsWhatWasReadAndTheOldCount) {
    const std::string path = dir.file("partial.txt");
    writeFile(path, crlf({"EyeWidth:", "60", "Left Edge:", "250", "1, 1"}));
    MeasurementRecord r = sampleRecord();
    ReadDataFile(r, path, messages);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(r.EyeWidth, 60);
    EXPECT_EQ(r.leftPointCount, 3);
}

TEST_F(LogFileTest, MissingFileIsReported) {
    MeasurementRecord r;
    ReadDataFile(r, dir.file("nope.txt"), messages);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text.rfind("Error in Data file operation: File not found", 0), 0u);
}

TEST_F(LogFileTest, NeverReplacesAnExistingFile) {
    const std::string path = dir.file("exists.txt");
    writeFile(path, "keep me");
    WriteLogFile(sampleRecord(), path, messages);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, "Error in Log file operation: File already exists: " + path);
    EXPECT_EQ(readFile(path), "keep me");
}

TEST_F(LogFileTest, UncreatablePathIsReported) {
    WriteLogFile(sampleRecord(), dir.file("no/such/folder.txt"), messages);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text.rfind("Error in Log file operation: ", 0), 0u);
}

TEST(MakeFileName, StampsWithoutLeadingZeros) {
    EXPECT_EQ(MakeFileName("JitterLog", FixedClock({2026, 7, 3, 14, 5, 9})), "JitterLog7_3_14_5_9.txt");
    EXPECT_EQ(MakeFileName("JitterLog", FixedClock({2027, 1, 1, 9, 0, 5})), "JitterLog1_1_9_0_5.txt");
    EXPECT_EQ(MakeFileName("Data", FixedClock({2026, 12, 31, 23, 59, 59})), "Data12_31_23_59_59.txt");
}

} // namespace
