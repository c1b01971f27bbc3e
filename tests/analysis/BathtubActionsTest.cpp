// SPDX-License-Identifier: MIT
// Reading a log file and analysing it, and picking another extrapolation limit.
#include "BathtubActions.h"

#include "ExampleGoldens.h"
#include "FitFixture.h"
#include "LogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Each hook of the page appends its own name to `events`, so a test can check which of the page's
// steps an action ran and in what order.
class BathtubActionsTest : public FitFixture {
protected:
    std::vector<std::string> events;
    BathtubActions actions{record,
                           fit,
                           chart,
                           bathtubFit,
                           messages,
                           BathtubPageHooks{[this] { events.push_back("updateSetup"); },
                                            [this] { events.push_back("dataReady"); },
                                            [this] { events.push_back("updateMeasurementValues"); },
                                            [this] { events.push_back("calculationsDone"); },
                                            [this] { events.push_back("extrapolationLimitChanged"); },
                                            [this] { events.push_back("figuresReset"); }}};
    TempDir dir;
};

// Maps the name of each golden figure to its FitResults member. Its size is asserted equal to each
// golden's figure count, so a field added to one side only fails the test rather than going
// unchecked.
const std::map<std::string, double FitResults::*> kFitFields = {
    {"totalJitterPS", &FitResults::totalJitterPS},
    {"deterministicJitterPS", &FitResults::deterministicJitterPS},
    {"randomJitterPS", &FitResults::randomJitterPS},
    {"randomJitterSigmaPS", &FitResults::randomJitterSigmaPS},
    {"eyeOpeningPS", &FitResults::eyeOpeningPS},
    {"eyeOpeningUI", &FitResults::eyeOpeningUI},
    {"totalJitterUI", &FitResults::totalJitterUI},
    {"leftMeanPS", &FitResults::leftMeanPS},
    {"rightMeanPS", &FitResults::rightMeanPS},
    {"leftSigmaPS", &FitResults::leftSigmaPS},
    {"rightSigmaPS", &FitResults::rightSigmaPS},
    {"leftCoeffOfDet", &FitResults::leftCoeffOfDet},
    {"rightCoeffOfDet", &FitResults::rightCoeffOfDet},
    {"optimumQ", &FitResults::optimumQ},
    {"optimumSamplingPointPS", &FitResults::optimumSamplingPointPS},
    {"leftIntersectPS", &FitResults::leftIntersectPS},
    {"rightIntersectPS", &FitResults::rightIntersectPS},
    {"leftIntersectUI", &FitResults::leftIntersectUI},
    {"rightIntersectUI", &FitResults::rightIntersectUI},
};

// The events and values are reset before every example, so each log's events and figures are its
// own and not carried over from the previous file.
TEST_F(BathtubActionsTest, ExampleLogsGiveTheirGoldenFigures) {
    for (const ExampleGolden& golden : kExampleGoldens) {
        SCOPED_TRACE(golden.file);
        events.clear();
        actions.initializeValues();
        EXPECT_TRUE(actions.analyzeLogFile(std::string(QUINDLE_EXAMPLES_DIR "/") + golden.file));
        EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];
        // A full analysis runs these four hooks in this order; neither extrapolationLimitChanged
        // nor figuresReset may fire.
        EXPECT_EQ(events, (std::vector<std::string>{"updateSetup", "dataReady", "updateMeasurementValues",
                                                    "calculationsDone"}));
        ASSERT_EQ(golden.figures.size(), kFitFields.size());
        // std::map::at throws for a golden name that has no entry in kFitFields, which stops the
        // test instead of skipping the figure.
        for (const auto& [name, value] : golden.figures)
            EXPECT_PRED2(matchesGolden, fit.*kFitFields.at(name), value) << name;
    }
}

// The point counts of 4 and the Gaussian means and sigmas come from analysing the ideal eye. They
// must survive initializeValues, as must the limit index.
TEST_F(BathtubActionsTest, InitializeValuesKeepsCountsGaussiansAndLimitIndex) {
    idealEye();
    analyze();
    // Every field that is reset holds something else first, so a reset that is left out shows.
    SetupParameters& s = record.setup;
    s.extrapolationLimitIndex = 4;
    s.errorsPerPoint = s.maxAccumTimeSec = 7;
    record.minDelayPS = -50;
    record.maxDelayPS = 50;
    FitResults before = fit;
    before.eyeOpeningUI = before.totalJitterUI = before.randomJitterPS = before.leftIntersectUI = 0.5;
    fit = before;
    actions.initializeValues();

    // A braced list in a range-for deduces a single element type, so every value listed here must
    // be a double; the int16_t loop below likewise needs all its fields to be int16_t.
    for (const double v :
         {s.upperBERLimit, s.lowerBERLimit, s.extrapolationLimit, record.Frequency, record.bitPeriodPS})
        EXPECT_EQ(v, 0);
    for (const int16_t v : {s.errorsPerPoint, s.maxAccumTimeSec, s.minPointsPerEdge, s.stepSizePS,
                            record.minDelayPS, record.maxDelayPS})
        EXPECT_EQ(v, 0);
    for (const double v :
         {fit.leftIntersectPS, fit.rightIntersectPS, fit.leftIntersectUI, fit.rightIntersectUI,
          fit.eyeOpeningPS, fit.eyeOpeningUI, fit.totalJitterPS, fit.totalJitterUI, fit.deterministicJitterPS,
          fit.randomJitterPS, fit.randomJitterSigmaPS})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(s.extrapolationLimitIndex, 4);
    EXPECT_EQ(record.leftPointCount, 4);
    EXPECT_EQ(record.rightPointCount, 4);
    EXPECT_EQ(fit.leftMeanPS, before.leftMeanPS);
    EXPECT_EQ(fit.rightSigmaPS, before.rightSigmaPS);
}

// Changing one left-edge point after the analysis makes the recalculation's jitter differ from the
// first. The missing updateSetup and dataReady events show that a pick reruns only the
// calculation.
TEST_F(BathtubActionsTest, PickingALimitRecalculatesWithoutWarnings) {
    idealEye();
    analyze();
    const double tj12 = fit.totalJitterPS;
    // A scattered edge would warn on a normal calculation; a pick stays quiet.
    record.leftEdgePoints[1][1] = berForQ(5.5);
    events.clear();
    EXPECT_TRUE(actions.pickExtrapolationLimit(11));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(record.setup.extrapolationLimitIndex, 11);
    EXPECT_EQ(record.setup.extrapolationLimit, 1e-14);
    EXPECT_NE(fit.totalJitterPS, tj12);
    EXPECT_EQ(events, (std::vector<std::string>{"extrapolationLimitChanged", "updateMeasurementValues",
                                                "calculationsDone"}));
    // Index 11 stores a limit of 1e-14, and the chart's lower axis ends one decade below it, at
    // 1e-15.
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-15);
}

// The ideal eye gives 4 points per edge, so a minimum of 5 leaves too few. The pick then returns
// false but still stores the limit (index 0 gives 1e-3) and leaves the fit as it was.
TEST_F(BathtubActionsTest, PickingALimitWithTooFewPointsOnlyStoresIt) {
    idealEye();
    analyze();
    record.setup.minPointsPerEdge = 5;
    const double tj = fit.totalJitterPS;
    EXPECT_FALSE(actions.pickExtrapolationLimit(0));
    EXPECT_EQ(record.setup.extrapolationLimit, 1e-3);
    EXPECT_EQ(fit.totalJitterPS, tj);

    // A minimum of zero points also fails the pick, yet the chosen index is still stored.
    record.setup.minPointsPerEdge = 0; // before any setup
    EXPECT_FALSE(actions.pickExtrapolationLimit(2));
    EXPECT_EQ(record.setup.extrapolationLimitIndex, 2);
}

// The word "oops" where a number is expected stops the read, but the frequency read before it is
// kept: 1E10 Hz gives a bit period of 100 ps. An empty left edge and an empty chart show that the
// ideal eye's points were cleared.
TEST_F(BathtubActionsTest, ReadFailureStillRecalculatesWithWhatTheRecordHolds) {
    const std::string path = dir.file("broken.txt");
    writeFile(path, crlf({"Frequency:", "1E10", "EyeWidth:", "oops"}));
    idealEye(); // a measurement in memory, whose points must not survive as phantoms
    analyze();
    actions.initializeValues();
    EXPECT_FALSE(actions.analyzeLogFile(path));
    ASSERT_GE(messages.messages().size(), 2u);
    // rfind with position 0 is a prefix test, so only the start of the message is checked.
    EXPECT_EQ(messages.texts()[0].rfind("Error in Data file operation: Type mismatch", 0), 0u);
    EXPECT_EQ(messages.texts()[1], "Insufficient data to calculate Bathtub Curve");
    EXPECT_EQ(record.bitPeriodPS, 100);
    EXPECT_EQ(record.leftPointCount, 0);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 0);
}

// A log written from the record and read back must give the same fit, to within 1e-9 ps.
TEST_F(BathtubActionsTest, LogFileWrittenAndReadBackAnalysesTheSame) {
    idealEye();
    analyze();
    const FitResults first = fit;
    const std::string path = dir.file("again.txt");
    WriteLogFile(record, path, messages);

    actions.initializeValues();
    EXPECT_TRUE(actions.analyzeLogFile(path));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_NEAR(fit.totalJitterPS, first.totalJitterPS, 1e-9);
    EXPECT_NEAR(fit.leftMeanPS, first.leftMeanPS, 1e-9);
}

} // namespace
