// SPDX-License-Identifier: MIT
// Writing the log file, reading it back, and the read's failure rules.
#include "LogFile.h"

#include "RecordBuilder.h"
#include "TempDir.h"
#include "TextFile.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record whose limits, counts and points cover every key the log writes. Its 3 left and 2 right
// points let tests see whether a read replaced, cleared or kept them.
MeasurementRecord sampleRecord() {
    MeasurementRecord r = RecordBuilder()
                              .rate(1e10)
                              .eye(84.7, 1.5)
                              .limits(1e-3, 1e-10, 1e-12)
                              .counts(10, 10, 4)
                              .left({{-41, 5.06212e-4}, {-40, 5.54247e-6}, {-39, 6.44966e-8}})
                              .right({{43, 2.5e-9}, {42, 1e-12}});
    r.elapsedTime = "0:04:37";
    return r;
}

// The column header written above each edge's points; a reader meets it as a line that is not a
// key.
const char* const kHeader = "             Delay         BER";

// The keys a log must give before its points: a data rate, a step and a limit the lists offer.
const std::string kNeeded = crlf({"Frequency:", "1E10", "stepSizePS:", "1", "extrapolationLimit:", "1E-12"});

// Each test gets a fresh folder and a messenger that records messages for checking.
class LogFileTest : public testing::Test {
protected:
    TempDir dir;
    RecordingMessenger messages;
};

// Pins the exact bytes: numbers in general format with an upper-case E and a two-digit exponent,
// the data rate written out in full, point lines padded around the comma, two blank-space lines
// after the left edge and none after the right.
TEST_F(LogFileTest, WritesTheExactLines) {
    const std::string path = dir.file("log.txt");
    EXPECT_TRUE(WriteLogFile(sampleRecord(), path, messages));
    // A successful write sends no message.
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

// A default record writes an empty line for the elapsed time and a count of 0 on each side; the
// file ends right after the right count, in its last 16 bytes.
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
    MeasurementRecord original = sampleRecord();
    original.runFault = "Error in Run Quindle\r\nThe instrument did not answer"; // kept on one line
    const std::string path = dir.file("round.txt");
    WriteLogFile(original, path, messages);

    MeasurementRecord back;
    ReadDataFile(back, path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(back.Frequency, original.Frequency);
    EXPECT_EQ(back.EyeWidth, original.EyeWidth);
    EXPECT_EQ(back.EyeCenter, original.EyeCenter);
    EXPECT_EQ(back.elapsedTime, original.elapsedTime);
    // The fault's CR and LF each became a space, hence the two spaces.
    EXPECT_EQ(back.runFault, "Error in Run Quindle  The instrument did not answer");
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
    // The edges come from the eye. Left start is the centre minus half the width (1.5 − 84.7/2),
    // and right start is half the width plus the centre. The crossing is the centre minus half the
    // 100 ps bit period, which is 1e12 / 1e10.
    EXPECT_DOUBLE_EQ(back.leftStartPS, 1.5 - 42.35);
    EXPECT_DOUBLE_EQ(back.rightStartPS, 42.35 + 1.5);
    EXPECT_DOUBLE_EQ(back.eyeCrossingPS, 1.5 - 50);
}

// The file still gives the three needed keys before Left Edge; a lower-case exponent and spaces
// around the point fields are read too.
TEST_F(LogFileTest, KeysInAnyOrderLfOnlyUnknownLinesAndAByteOrderMarkSkipped) {
    const std::string path = dir.file("order.txt");
    // Written by an editor that starts the file with a byte-order mark.
    writeFile(path,
              "\xEF\xBB\xBF"
              "EyeCenter:\n2\nsome note\nstepSizePS:\n3\nFrequency:\n2500000000\nEyeWidth:\n300\n"
              "extrapolationLimit:\n1e-9\nLeft Edge:\n1\n5,1E-06\nRight Edge:\n1\n   300   ,   2E-07   \n");
    MeasurementRecord r;
    ReadDataFile(r, path, messages);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(r.EyeCenter, 2);
    EXPECT_EQ(r.setup.stepSizePS, 3);
    // The bit period is 1e12 / 2.5e9 = 400 ps.
    EXPECT_EQ(r.bitPeriodPS, 400);
    EXPECT_EQ(r.leftPointCount, 1);
    EXPECT_EQ(r.leftEdgePoints[0][0], 5);
    EXPECT_EQ(r.leftEdgePoints[0][1], 1e-6);
    EXPECT_EQ(r.rightEdgePoints[0][0], 300);
    EXPECT_EQ(r.rightEdgePoints[0][1], 2e-7);
}

// A key is matched exactly: with a trailing space the line is no key, and the 77 after it is
// skipped rather than read as a value.
TEST_F(LogFileTest, KeyWithTrailingSpaceIsSkippedWithItsValue) {
    const std::string path = dir.file("space.txt");
    writeFile(path,
              kNeeded + crlf({"EyeWidth: ", "77", "EyeCenter:", "3", "Left Edge:", "0", "Right Edge:", "0"}));
    MeasurementRecord r;
    r.EyeWidth = 11;
    EXPECT_TRUE(ReadDataFile(r, path, messages));
    EXPECT_TRUE(messages.messages().empty());
    // The value set before the read survives.
    EXPECT_EQ(r.EyeWidth, 11);
    EXPECT_EQ(r.EyeCenter, 3);
}

// A read that fails part way must not leave a count standing for rows it cleared or never read: those
// would be phantom points at 0 ps.
TEST_F(LogFileTest, WithoutLeftEdgeTheReadFailsWithNoPointsLeft) {
    const std::string path = dir.file("header.txt");
    // A header-only file: EyeWidth is read before the missing Left Edge fails the read.
    writeFile(path, crlf({"EyeWidth:", "50"}));
    MeasurementRecord r = sampleRecord();
    EXPECT_FALSE(ReadDataFile(r, path, messages));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error in Data file operation: Not a measurement "
                                                         "log: no \"Left Edge:\" line in " +
                                                         path});
    // What was read before the failure stays, while both sides end empty with their rows zeroed.
    EXPECT_EQ(r.EyeWidth, 50);
    EXPECT_EQ(r.leftPointCount, 0);
    EXPECT_EQ(r.rightPointCount, 0);
    EXPECT_EQ(r.leftEdgePoints[0][1], 0);
    EXPECT_EQ(r.rightEdgePoints[1][0], 0);
}

// A file that ends right after a left count of 0 fails and leaves leftStartPS as it was. With a
// right edge after it the read succeeds and derives left 10 − 20/2 = 0 and right 10 + 20/2 = 20.
TEST_F(LogFileTest, StartEdgesAreDerivedOnlyWhenPointLinesFollowTheCount) {
    const std::string path = dir.file("count-last.txt");
    writeFile(path, kNeeded + crlf({"EyeCenter:", "10", "EyeWidth:", "20", "Left Edge:", "0"}));
    MeasurementRecord r = sampleRecord();
    r.leftStartPS = 123;
    EXPECT_FALSE(ReadDataFile(r, path, messages));
    EXPECT_EQ(
        messages.texts(),
        std::vector<std::string>{"Error in Data file operation: File ends after the left edge point count"});
    EXPECT_EQ(r.leftStartPS, 123);

    messages.clear();
    const std::string complete = dir.file("count-then-more.txt");
    writeFile(complete,
              kNeeded + crlf({"EyeCenter:", "10", "EyeWidth:", "20", "Left Edge:", "0", "Right Edge:", "0"}));
    EXPECT_TRUE(ReadDataFile(r, complete, messages));
    EXPECT_EQ(r.leftStartPS, 0);
    EXPECT_EQ(r.rightStartPS, 20);
}

TEST_F(LogFileTest, CountOfZeroGivesAnEmptySide) {
    const std::string path = dir.file("zero.txt");
    writeFile(path, kNeeded + crlf({"Left Edge:", "0", "Right Edge:", "1", "40 , 1E-05"}));
    MeasurementRecord r = sampleRecord();
    r.runFault = "of the measurement before"; // a file that does not say so had none
    EXPECT_TRUE(ReadDataFile(r, path, messages));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(r.runFault, "");
    EXPECT_EQ(r.leftPointCount, 0);
    EXPECT_EQ(r.rightPointCount, 1);
    // The single right point is read although the left side is empty.
    EXPECT_EQ(r.rightEdgePoints[0][0], 40);
}

// One file the read must fail on; LogFileFailure appends content to kNeeded, while LogFileRefusal
// writes it alone.
struct BadFile {
    const char* name;
    std::string content;
    const char* description; // a piece the failure's description must hold
    int16_t left = 0;        // the counts afterwards: only rows the file gave, never the old counts
    int16_t right = 0;
};

// Names a row in failure output.
void PrintTo(const BadFile& p, std::ostream* out) {
    *out << p.name;
}

// Adds a BadFile parameter to the folder and messenger of LogFileTest.
class LogFileFailure : public LogFileTest, public testing::WithParamInterface<BadFile> {};

TEST_P(LogFileFailure, FailsTheReadAndCountsOnlyTheRowsRead) {
    const std::string path = dir.file("bad.txt");
    // kNeeded comes first, so each failure comes from the row's own lines and not from a missing
    // key.
    writeFile(path, kNeeded + GetParam().content);
    MeasurementRecord r = sampleRecord(); // 3 left and 2 right points
    EXPECT_FALSE(ReadDataFile(r, path, messages));
    // Exactly one message, however far the read got.
    ASSERT_EQ(messages.messages().size(), 1u);
    const std::string& text = messages.messages()[0].text;
    EXPECT_TRUE(text.starts_with("Error in Data file operation: ")) << text;
    EXPECT_NE(text.find(GetParam().description), std::string::npos) << text;
    EXPECT_EQ(r.leftPointCount, GetParam().left);
    EXPECT_EQ(r.rightPointCount, GetParam().right);
}

// BadPointAfterAGoodOne keeps the row read before the bad one and counts 1. The rows that end
// early count what arrived (1 of 3, 1 of 2). The text nan is a type mismatch, not a number. A
// semicolon in place of the comma fails on the right side after one good right point.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileFailure,
    testing::Values(
        BadFile{"NotANumber", crlf({"EyeWidth:", "wide"}), "Type mismatch"},
        BadFile{"KeyIsLastLine", crlf({"EyeWidth:"}), "Input past end of file"},
        BadFile{"LeftEdgeIsLastLine", crlf({"Left Edge:"}), "Input past end of file"},
        BadFile{"LeftCountIsLastLine", crlf({"Left Edge:", "5"}), "after the left edge point count"},
        BadFile{"RightEdgeIsLastLine", crlf({"Left Edge:", "0", "Right Edge:"}), "Input past end of file"},
        BadFile{"PointWithoutComma", crlf({"Left Edge:", "1", "5 1E-06"}), "comma"},
        BadFile{"PointNotANumber", crlf({"Left Edge:", "1", "5, x"}), "Type mismatch"},
        BadFile{"BadPointAfterAGoodOne", crlf({"Left Edge:", "3", "-41 , 1E-03", "-40 , x", "-39 , 1E-07"}),
                "Type mismatch", 1, 0},
        BadFile{"CountAboveTable", crlf({"Left Edge:", "202", "1, 1"}), "out of range"},
        BadFile{"NegativeCount", crlf({"Left Edge:", "-1", "1, 1"}), "out of range"},
        BadFile{"NotANumberText", crlf({"Left Edge:", "1", "5, nan"}), "Type mismatch"},
        BadFile{"NoRightEdge", crlf({"Left Edge:", "1", "5, 1E-06", " "}), "\"Right Edge:\"", 1, 0},
        BadFile{"EndsWithinLeftRows", crlf({"Left Edge:", "3", "1 , 1E-03"}),
                "File ends after 1 of 3 left edge points", 1, 0},
        BadFile{"EndsWithinRightRows", crlf({"Left Edge:", "0", "Right Edge:", "2", "5, 1E-06"}),
                "1 of 2 right", 0, 1},
        BadFile{"BadRightPoint",
                crlf({"Left Edge:", "1", "5, 1E-06", "Right Edge:", "2", "7, 1E-06", "8; 1"}), "comma", 1,
                1}),
    [](const auto& p) { return p.param.name; });

// Rows without an error, as other tools write them, are read; a key given twice and point lines beyond a
// count are read as the format says, each with a warning that names where.
TEST_F(LogFileTest, ZeroRowsRepeatedKeysAndExtraPointsAreReadAndTold) {
    const std::string path = dir.file("pasted.txt");
    writeFile(path, kNeeded + crlf({"Frequency:", "2E10", "Left Edge:", "2", "5, 1E-06", "6, 0", "7, 1E-09",
                                    " ", kHeader, "Right Edge:", "1", "9, 0", "10, 1E-07", "11, 1E-08"}));
    MeasurementRecord r = sampleRecord();
    EXPECT_TRUE(ReadDataFile(r, path, messages));
    EXPECT_EQ(r.Frequency, 2e10);
    // A BER of 0 is taken as a row without errors.
    EXPECT_EQ(r.leftEdgePoints[1][1], 0);
    EXPECT_EQ(r.rightPointCount, 1);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "key 'Frequency:' given again on line 7; the later value is used",
                                    "left edge: 1 point line after the 2 the count gives is skipped",
                                    "right edge: 2 point lines after the 1 the count gives are skipped"}));
    // The three messages are warnings, not errors.
    EXPECT_FALSE(messages.anyError());
}

class LogFileRefusal : public LogFileTest, public testing::WithParamInterface<BadFile> {};

// A value no instrument or setup could have given, or a key the fit needs that is missing: the read is
// refused, names the key, the line and what is allowed, and changes nothing.
TEST_P(LogFileRefusal, RefusesTheFileAndChangesNothing) {
    const std::string path = dir.file("refused.txt");
    writeFile(path, GetParam().content);
    MeasurementRecord r = sampleRecord();
    EXPECT_FALSE(ReadDataFile(r, path, messages));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].starts_with(std::string("Error in Data file operation: ") +
                                                GetParam().description))
        << messages.texts()[0];
    // The sample's EyeWidth, counts and first left delay are all still there after the refusal.
    EXPECT_EQ(r.EyeWidth, 84.7);
    EXPECT_EQ(r.leftPointCount, 3);
    EXPECT_EQ(r.leftEdgePoints[0][0], -41);
    EXPECT_EQ(r.rightPointCount, 2);
}

const std::string kPoint = kNeeded + crlf({"Left Edge:", "1"});

INSTANTIATE_TEST_SUITE_P(
    Values, LogFileRefusal,
    testing::Values(
        BadFile{"NoDataRate", crlf({"EyeWidth:", "60", "Frequency:", "0"}),
                "no data rate in this log (Frequency 0 on line 4)"},
        BadFile{
            "NoDataRateFromARunThatEndedEarly",
            crlf({"Frequency:", "0", "runFault:", "the auto align failed", "Left Edge:", "0"}),
            "no data rate in this log (Frequency 0 on line 2); the run that wrote this log ended early: the "
            "auto align failed"},
        BadFile{"EyeCentreBeyond16Bits", crlf({"EyeCenter:", "1e300"}),
                "EyeCenter 1E+300 on line 2 is outside"},
        BadFile{"NegativeEyeWidth", crlf({"EyeWidth:", "-1"}),
                "EyeWidth -1 on line 2 is outside 0 to 65535 ps"},
        BadFile{"FractionOfAnError", crlf({"errorsPerPoint:", "10.4"}),
                "errorsPerPoint 10.4 on line 2 is not a whole number"},
        BadFile{"RateAboveTheDrivers", crlf({"Frequency:", "1e12"}),
                "Frequency 1000 GHz on line 2 is outside 31 MHz to 100 GHz"},
        BadFile{"RateBelowTheDrivers", crlf({"Frequency:", "3e7"}), "Frequency 30 MHz on line 2 is outside"},
        BadFile{"BerBelowAnyReading", kPoint + crlf({"5, 4e-324"}),
                "left edge point BER 4.94065645841247E-324 on line 9 is outside 1E-16 to 1"},
        BadFile{"BerAboveOne", kPoint + crlf({"5, 1.5"}), "left edge point BER 1.5 on line 9 is outside"},
        BadFile{"BerNegative", kPoint + crlf({"5, -1E-06"}),
                "left edge point BER -1E-06 on line 9 is outside"},
        BadFile{"DelayBeyond16Bits", kPoint + crlf({"40000, 1E-06"}),
                "left edge point delay 40000 on line 9 is outside -32768 to 32767 ps"},
        BadFile{"StepZero", crlf({"stepSizePS:", "0"}), "stepSizePS 0 on line 2 is outside 1 to 10 ps"},
        BadFile{"StepNegative", crlf({"stepSizePS:", "-1"}), "stepSizePS -1 on line 2 is outside 1 to 10 ps"},
        BadFile{"StepBeyond16Bits", crlf({"stepSizePS:", "40000"}), "stepSizePS 40000 on line 2 is outside"},
        BadFile{"ErrorsOffTheList", crlf({"errorsPerPoint:", "5"}),
                "errorsPerPoint 5 on line 2 is outside 10 to 1000"},
        BadFile{"AccumulationNone", crlf({"maxAccumTimeSec:", "0"}), "maxAccumTimeSec 0 on line 2"},
        BadFile{"OnePointPerEdge", crlf({"minPointsPerEdge:", "1"}), "minPointsPerEdge 1 on line 2"},
        BadFile{"UpperLimitTooHigh", crlf({"upperBERLimit:", "0.5"}), "upperBERLimit 0.5 on line 2"},
        BadFile{"LowerLimitTooLow", crlf({"lowerBERLimit:", "1e-13"}), "lowerBERLimit 1E-13 on line 2"},
        BadFile{"LimitNegative", crlf({"extrapolationLimit:", "-1e-12"}),
                "extrapolationLimit -1E-12 on line 2 is not one of 1E-03, 1E-04, ... 1E-14"},
        BadFile{"LimitOne", crlf({"extrapolationLimit:", "1"}), "extrapolationLimit 1 on line 2"},
        BadFile{"LimitOffTheList", crlf({"extrapolationLimit:", "2.5E-12"}), "extrapolationLimit 2.5E-12"},
        BadFile{"NoStep", crlf({"Frequency:", "1E10", "extrapolationLimit:", "1E-12", "Left Edge:", "0"}),
                "no \"stepSizePS:\" line before \"Left Edge:\""},
        BadFile{"NoLimit", crlf({"Frequency:", "1E10", "stepSizePS:", "2", "Left Edge:", "0"}),
                "no \"extrapolationLimit:\" line before \"Left Edge:\""},
        BadFile{"NoDataRateKey", crlf({"stepSizePS:", "2", "extrapolationLimit:", "1E-9", "Left Edge:", "0"}),
                "no \"Frequency:\" line before \"Left Edge:\""}),
    [](const auto& p) { return p.param.name; });

// The failure keeps EyeWidth 60 and the first point, which were read before the bad second one.
TEST_F(LogFileTest, FailureKeepsWhatWasRead) {
    const std::string path = dir.file("partial.txt");
    writeFile(path, kNeeded + crlf({"EyeWidth:", "60", "Left Edge:", "2", "1, 1", "2, x"}));
    MeasurementRecord r = sampleRecord();
    EXPECT_FALSE(ReadDataFile(r, path, messages));
    EXPECT_EQ(r.EyeWidth, 60);
    EXPECT_EQ(r.leftEdgePoints[0][0], 1);
    EXPECT_EQ(r.leftEdgePoints[1][0], 0); // cleared, and out of the count
}

// What is refused before reading, so that nothing of the measurement in memory changes: a missing file,
// and anything that is not a regular file of a log file's size (a device streams without end, a pipe
// without a writer would block).
TEST_F(LogFileTest, FilesThatAreNoLogAreRefusedBeforeReading) {
    // A pipe with no writer, whose opening for reading would block.
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 18 bytes of keys (Frequency:, 1E10 and two CRLFs) plus kMaxTextFileBytes spaces, so the
    // message must give kMaxTextFileBytes + 18.
    const std::string big = dir.file("big.txt");
    writeFile(big, crlf({"Frequency:", "1E10"}) + std::string(kMaxTextFileBytes, ' '));
    // A complete log grown to exactly kMaxTextFileBytes must still be read.
    const std::string limit = dir.file("limit.txt");
    writeFile(limit, kNeeded + crlf({"Left Edge:", "0", "Right Edge:", "0"}));
    ASSERT_EQ(::truncate(limit.c_str(), kMaxTextFileBytes), 0); // the largest size taken; zeros follow

    const struct {
        std::string path;
        std::string description;
    } cases[] = {
        {dir.file("nope.txt"), "File not found: " + dir.file("nope.txt")},
        {"/dev/zero", "Not a regular file: /dev/zero"},
        {fifo, "Not a regular file: " + fifo},
        {dir.file(""), "Not a regular file: " + dir.file("")},
        {big, "File too large: " + big + " (" + std::to_string(kMaxTextFileBytes + 18) + " bytes)"},
    };
    for (const auto& c : cases) {
        messages.clear();
        MeasurementRecord r = sampleRecord();
        EXPECT_FALSE(ReadDataFile(r, c.path, messages));
        EXPECT_EQ(messages.texts(),
                  std::vector<std::string>{"Error in Data file operation: " + c.description});
        // Each refusal comes before reading, so the sample's points are all still there.
        EXPECT_EQ(r.leftPointCount, 3);
        EXPECT_EQ(r.leftEdgePoints[2][1], 6.44966e-8);
        EXPECT_EQ(r.rightPointCount, 2);
    }
    messages.clear();
    MeasurementRecord r;
    // A file at the size limit is read, and its trailing zero bytes cause no failure.
    EXPECT_TRUE(ReadDataFile(r, limit, messages)) << messages.texts()[0];
}

// WriteLogFile refuses an existing path and leaves its contents as they were.
TEST_F(LogFileTest, NeverReplacesAnExistingFile) {
    const std::string path = dir.file("exists.txt");
    writeFile(path, "keep me");
    EXPECT_FALSE(WriteLogFile(sampleRecord(), path, messages));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, "Error in Log file operation: File already exists: " + path);
    EXPECT_EQ(readFile(path), "keep me");
}

TEST_F(LogFileTest, UncreatablePathSaysWhatIsWrong) {
    // For a missing folder the message names the deepest folder, no/such, not the file.
    EXPECT_FALSE(WriteLogFile(sampleRecord(), dir.file("no/such/log.txt"), messages));
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Error in Log file operation: Folder does not exist: " +
                                       dir.file("no/such")});
    // The write creates no folders on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// A write that fails part way (here: past the process's file size limit) leaves no file that could be
// taken for a complete log.
TEST_F(LogFileTest, WriteFailingPartWayLeavesNoFile) {
    const std::string path = dir.file("cut.txt");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Past RLIMIT_FSIZE a write fails with EFBIG and the process receives SIGXFSZ, whose default
    // action ends it; ignoring the signal lets the write fail instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 100 bytes, far less than the log this record writes.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteLogFile(sampleRecord(), path, messages);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and handler are restored before the checks, so later tests write with the old
    // ones.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Error in Log file operation: File too large: " + path});
    // Nothing is left at the path that could be read as a complete log.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// With the last argument true, ENOENT and ENOTDIR name the parent folder rather than the file;
// with false, ENOENT names the file. EACCES and EPERM share a text, as do ENOSPC and EDQUOT. EIO
// with false gives Cannot read and the system's message.
TEST(FileErrors, NameWhatTheUserCanActOn) {
    EXPECT_EQ(describeFileError(ENOENT, "/a/b/c.txt", true), "Folder does not exist: /a/b");
    EXPECT_EQ(describeFileError(ENOENT, "c.txt", false), "File not found: c.txt");
    EXPECT_EQ(describeFileError(ENOTDIR, "/a/f/c.txt", true), "Not a folder: /a/f");
    EXPECT_EQ(describeFileError(EACCES, "/a/c.txt", true), "Permission denied: /a/c.txt");
    EXPECT_EQ(describeFileError(EPERM, "/a/c.txt", true), "Permission denied: /a/c.txt");
    EXPECT_EQ(describeFileError(ENOSPC, "/a/c.txt", true), "Disk full: /a/c.txt");
    EXPECT_EQ(describeFileError(EDQUOT, "/a/c.txt", true), "Disk full: /a/c.txt");
    EXPECT_EQ(describeFileError(EROFS, "/a/c.txt", true), "Read-only file system: /a/c.txt");
    EXPECT_EQ(describeFileError(EIO, "/a/c.txt", false), "Cannot read /a/c.txt: Input/output error");
}

// Month, day, hour, minute and second follow the prefix, joined by underscores and without
// padding; the year is left out.
TEST(MakeFileName, StampsWithoutLeadingZeros) {
    EXPECT_EQ(MakeFileName("JitterLog", FixedClock({2026, 7, 3, 14, 5, 9})), "JitterLog7_3_14_5_9.txt");
    EXPECT_EQ(MakeFileName("JitterLog", FixedClock({2027, 1, 1, 9, 0, 5})), "JitterLog1_1_9_0_5.txt");
    EXPECT_EQ(MakeFileName("Data", FixedClock({2026, 12, 31, 23, 59, 59})), "Data12_31_23_59_59.txt");
}

} // namespace
