// SPDX-License-Identifier: MIT
// The session's file operations: reading a log (the window's and the command line's way), the events
// each raises in order, picking a limit and choosing the fit, and logging.
#include "BenchSession.h"
#include "ExampleGoldens.h"
#include "JsonReport.h"
#include "LogFile.h"
#include "RecordBuilder.h"
#include "RunFixture.h"
#include "StoreRecorder.h"
#include "StoredRecord.h"
#include "TempDir.h"

#include <map>

namespace {

class MeasurementSessionTest : public SessionFixture {
protected:
    TempDir dir;

    // The ideal eye of the fit's tests, as a file read in.
    void showIdealEye() {
        session.adoptMeasurement(idealEyeRecord());
        messages.clear();
        log.clear();
    }
};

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

// Both ways of reading give the golden figures, with their intervals, after the same events; the
// window's read also says where the data came from.
TEST_F(MeasurementSessionTest, ExampleLogsGiveTheirGoldenFiguresAndEventsEitherWay) {
    // A run's rejected points go when a file is read.
    bert->delta = [](double d) { return d == -39 ? 0.4 : gaussianEyeBER(d); };
    runOnce();
    ASSERT_GT(chart.usedCount(BathtubChartModel::LeftRejected), 0);
    for (const bool window : {false, true}) {
        for (const ExampleGolden& golden : kExampleGoldens) {
            SCOPED_TRACE(golden.file);
            log.clear();
            const std::string path = std::string(QUINDLE_EXAMPLES_DIR "/") + golden.file;
            EXPECT_TRUE(window ? session.readLogFile(path) : session.analyzeLogFile(path));
            EXPECT_TRUE(messages.messages().empty()) << messages.texts()[0];
            std::vector<std::string> events = {"updateSetup", "progress 100", "DataReady",
                                               "updateMeasurementValues", "CalculationsDone"};
            if (window) {
                events.insert(events.begin(), "figuresReset");
                events.insert(events.end(),
                              {"progress 0", "status \"Loaded measurement data from: " + path + "\""});
            }
            EXPECT_EQ(log, events);
            ASSERT_EQ(golden.figures.size(), kFitFields.size());
            for (const auto& [name, value] : golden.figures)
                EXPECT_PRED2(matchesGolden, state.fit.*kFitFields.at(name), value) << name;
            EXPECT_TRUE(state.intervals.available) << state.intervals.reason;
            EXPECT_TRUE(state.intervals.conservative);
            EXPECT_EQ(session.logFile(), window ? path : "");
            EXPECT_EQ(chart.usedCount(BathtubChartModel::LeftRejected), 0);
        }
    }
}

// A file that cannot be read whole changes nothing in the window, and raises no event.
TEST_F(MeasurementSessionTest, AFailedReadChangesNothing) {
    showIdealEye();
    const FitResults before = state.fit;
    const std::string path = dir.file("broken.txt");
    writeFile(path, crlf({"Frequency:", "1E10", "EyeWidth:", "oops"}));
    EXPECT_FALSE(session.readLogFile(path));
    EXPECT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(state.fit.totalJitterPS, before.totalJitterPS);
    EXPECT_EQ(record.leftPointCount, 4);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 4);
}

// The command line shows and fits what a failed read left, without phantoms of what was there before.
TEST_F(MeasurementSessionTest, AFailedAnalysisStillFitsWhatTheRecordHolds) {
    showIdealEye();
    const std::string path = dir.file("broken.txt");
    writeFile(path, crlf({"Frequency:", "1E10", "EyeWidth:", "oops"}));
    EXPECT_FALSE(session.analyzeLogFile(path));
    ASSERT_GE(messages.messages().size(), 2u);
    EXPECT_TRUE(messages.texts()[0].starts_with("Error in Data file operation: Type mismatch"));
    EXPECT_EQ(messages.texts()[1], "Insufficient data to calculate Bathtub Curve");
    EXPECT_EQ(record.bitPeriodPS, 100);
    EXPECT_EQ(record.leftPointCount, 0);
    EXPECT_EQ(chart.usedCount(BathtubChartModel::Left), 0);
    EXPECT_FALSE(state.intervals.available);
}

TEST_F(MeasurementSessionTest, InitializeValuesKeepsCountsGaussiansAndLimitIndex) {
    showIdealEye();
    // Every field that is reset holds something else first, so a reset that is left out shows.
    SetupParameters& s = record.setup;
    s.extrapolationLimitIndex = 4;
    record.minDelayPS = -50;
    record.maxDelayPS = 50;
    state.fit.eyeOpeningUI = state.fit.totalJitterUI = state.fit.randomJitterPS = 0.5;
    const FitResults before = state.fit;
    ASSERT_TRUE(state.intervals.available);
    session.initializeValues();

    const FitResults& fit = state.fit;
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
    EXPECT_FALSE(state.intervals.available);
    EXPECT_EQ(s.extrapolationLimitIndex, 4);
    EXPECT_EQ(record.leftPointCount, 4);
    EXPECT_EQ(record.rightPointCount, 4);
    EXPECT_EQ(fit.leftMeanPS, before.leftMeanPS);
    EXPECT_EQ(fit.rightSigmaPS, before.rightSigmaPS);
    EXPECT_EQ(log, std::vector<std::string>{"showInitialValues"});
}

TEST_F(MeasurementSessionTest, PickingALimitFitsAgainQuietlyWithItsIntervals) {
    record = idealEyeRecord();
    record.leftEdgePoints[1][1] = berForQ(5.5); // a scattered edge: a fit with warnings would warn
    session.adoptMeasurement(record);
    ASSERT_EQ(messages.texts().size(), 1u);
    const double tj12 = state.fit.totalJitterPS;
    const Interval interval12 = state.intervals.totalJitterPS;
    messages.clear();
    log.clear();
    EXPECT_TRUE(session.pickExtrapolationLimit(11));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(record.setup.extrapolationLimitIndex, 11);
    EXPECT_EQ(record.setup.extrapolationLimit, 1e-14);
    EXPECT_NE(state.fit.totalJitterPS, tj12);
    EXPECT_NE(state.intervals.totalJitterPS.low, interval12.low);
    EXPECT_EQ(log, (std::vector<std::string>{"extrapolationLimitChanged", "updateMeasurementValues",
                                             "CalculationsDone"}));
    EXPECT_DOUBLE_EQ(chart.yMinimum(), 1e-15);
}

TEST_F(MeasurementSessionTest, PickingALimitWithTooFewPointsOnlyStoresIt) {
    showIdealEye();
    record.setup.minPointsPerEdge = 5;
    const double tj = state.fit.totalJitterPS;
    EXPECT_FALSE(session.pickExtrapolationLimit(0));
    EXPECT_EQ(record.setup.extrapolationLimit, 1e-3);
    EXPECT_EQ(state.fit.totalJitterPS, tj);

    record.setup.minPointsPerEdge = 0; // before any setup
    EXPECT_FALSE(session.pickExtrapolationLimit(2));
    EXPECT_EQ(record.setup.extrapolationLimitIndex, 2);
}

// Another fit method refits at once; one whose fit fails leaves none of the other fit's figures.
TEST_F(MeasurementSessionTest, ChoosingTheFitRefitsAndFailureLeavesNoFigures) {
    showIdealEye();
    const double standard = state.fit.totalJitterPS;
    EXPECT_TRUE(session.chooseFitMethod(FitMethod{true, 0.5}));
    EXPECT_NE(state.fit.totalJitterPS, standard);
    EXPECT_EQ(state.fitMethod.transitionDensity, 0.5);

    record.setup.stepSizePS = 20000; // the fitted curve's step overflows
    EXPECT_TRUE(session.chooseFitMethod(FitMethod{}));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error in CalculateCurve Quindle\r\nOverflow"});
    EXPECT_EQ(state.fit.totalJitterPS, 0);
    EXPECT_FALSE(hasJitterFigures(state.fit));
    EXPECT_EQ(state.intervals.reason, "no jitter figures to qualify");
    // The best estimate's reason stands within a sentence: the message box's line break is not in it.
    EXPECT_FALSE(state.best.available);
    EXPECT_EQ(state.best.reason.find_first_of("\r\n"), std::string::npos) << state.best.reason;
}

TEST_F(MeasurementSessionTest, ALogWrittenAndReadBackAnalysesTheSame) {
    showIdealEye();
    const FitResults first = state.fit;
    // Nothing to log without points: the path is not even asked for.
    MeasurementSession empty({kelvane, messages, std::nullopt}, page, page);
    EXPECT_FALSE(empty.logToFile([]() -> std::optional<std::string> { throw std::logic_error("asked"); }));
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"There is no measurement to log: no points were measured or read."});
    messages.clear();

    const std::string path = dir.file("again.txt");
    EXPECT_TRUE(session.logToFile([&] { return std::optional(path); }));
    EXPECT_EQ(session.logFile(), path);
    EXPECT_EQ(log.back(), "status \"saved measurements to: " + path + "\"");
    EXPECT_TRUE(session.analyzeLogFile(path));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_NEAR(state.fit.totalJitterPS, first.totalJitterPS, 1e-9);
    EXPECT_NEAR(state.fit.leftMeanPS, first.leftMeanPS, 1e-9);
}

// A run abandoned before it measured anything (the command line's second interrupt while armed) still
// says what it is, and why there are no intervals.
TEST_F(MeasurementSessionTest, ARunAbandonedBeforeItsFirstReadingSaysWhatItIs) {
    session.abandonRun("abandoned by a second interrupt", 0.4);
    EXPECT_EQ(record.runFault, "abandoned by a second interrupt, before the data rate was measured");
    EXPECT_EQ(record.elapsedTime, "0:00:00");
    EXPECT_EQ(state.intervals.reason, "no jitter figures to qualify");
    const StoredMeasurement stored = recordRun(session, {}, "sim", "{}");
    EXPECT_EQ(stored.status, StoredStatus::Abandoned);
    EXPECT_EQ(stored.messages, std::vector<std::string>{record.runFault});
}

// Every front end stores a run by how it ended, whatever messages it showed: a stopped run is done, one
// that lost a reading failed, and the reason is kept beside the messages.
TEST_F(MeasurementSessionTest, ARunIsStoredByHowItEnded) {
    for (const bool readingFails : {false, true}) {
        bert->delta = [&](double d) { return readingFails && d == -37 ? -1 : gaussianEyeBER(d); };
        page.onTurn = [&](int turn) {
            if (!readingFails && turn == 8)
                session.stopClicked();
        };
        runOnce();
        const StoredMeasurement stored = recordRun(session, {{}, {"shown"}, "t0", "t1"}, "sim", "{}");
        EXPECT_EQ(session.runOutcome().end, readingFails ? RunEnd::Failed : RunEnd::Stopped);
        EXPECT_EQ(stored.status, readingFails ? StoredStatus::Failed : StoredStatus::Done);
        EXPECT_EQ(stored.messages, (readingFails ? std::vector<std::string>{"shown", record.runFault}
                                                 : std::vector<std::string>{"shown"}));
    }
}

// Too few points say how many each edge got, what the fit needs, and only the settings that would give
// more: a step or a limit already at its end is not offered, nor a minimum below the two a line needs.
TEST(PointsShortfallTest, SaysWhatEachEdgeGotAndWhatWouldGiveMore) {
    const struct {
        int16_t left, right, needed, step;
        double lower;
        const char* said;
        bool density = false;
        bool stopped = false;
    } cases[] = {
        {2, 2, 4, 1, 1e-8,
         "the left edge got 2 points and the right edge 2 points; the fit needs 4 points on each edge: a "
         "minimum of 2 points per edge would fit these, and a lower measurement limit than 1.00E-08 would "
         "measure more"},
        {1, 5, 4, 3, 1e-12,
         "the left edge got 1 point and the right edge 5 points; the fit needs 4 points on each edge: a "
         "smaller step than 3 ps would measure more"},
        {3, 0, 4, 2, 1e-10,
         "the left edge got 3 points and the right edge 0 points; the fit needs 4 points on each edge: a "
         "smaller step than 2 ps or a lower measurement limit than 1.00E-10 would measure more"},
        {0, 1, 2, 1, 1e-12,
         "the left edge got 0 points and the right edge 1 point; the fit needs 2 points on each edge: no "
         "setting measures more points on these edges"},
        {4, 4, 4, 1, 1e-8, ""},
        // A stopped run is short because of the stop: no setting is offered.
        {3, 0, 4, 2, 1e-10,
         "the left edge got 3 points and the right edge 0 points; the fit needs 4 points on each edge: the "
         "run "
         "was stopped before it measured them",
         false, true},
        // The density-fitted tails need four points an edge whatever the minimum says.
        {3, 3, 2, 1, 1e-8,
         "the left edge got 3 points and the right edge 3 points; the fit needs 4 points on each edge: a "
         "lower measurement limit than 1.00E-08 would measure more",
         true},
    };
    for (const auto& c : cases) {
        MeasurementRecord r;
        r.leftPointCount = c.left;
        r.rightPointCount = c.right;
        r.setup.minPointsPerEdge = c.needed;
        r.setup.stepSizePS = c.step;
        r.setup.lowerBERLimit = c.lower;
        EXPECT_EQ(pointsShortfallText(r, c.density ? fitMethodNamed("density") : FitMethod{}, c.stopped),
                  c.said);
    }
}

// A fit whose TJ differs from the best estimate's is told as information, naming both fits, the side and
// the size; the best estimate's own fit, or a missing figure, tells nothing.
TEST(ModelBiasTest, NamesTheUsersFitAndTheBestEstimateAndTheSide) {
    const auto figures = [](double tj) {
        FitResults f;
        f.leftIntersectPS = -27;
        f.rightIntersectPS = 29;
        f.totalJitterPS = tj;
        return f;
    };
    const FitMethod standard, exact = fitMethodNamed("exact", 0.25), density = fitMethodNamed("density");
    const struct {
        FitMethod chosen;
        double chosenTJ;
        bool bestAvailable;
        const char* said;
    } cases[] = {
        {standard, 42.88, true,
         "the standard fit reads TJ 0.55 ps, 1.3 %, above the best estimate (Gaussian tails, density "
         "fitted)"},
        {exact, 42.03, true,
         "the exact Gaussian fit, assumed transition density 0.25 reads TJ 0.30 ps, 0.7 %, below the best "
         "estimate (Gaussian tails, density fitted)"},
        {density, 42.33, true, ""},
        {standard, 42.88, false, ""},
    };
    for (const auto& c : cases) {
        ProgramState state;
        state.fitMethod = c.chosen;
        state.fit = figures(c.chosenTJ);
        state.best.available = c.bestAvailable;
        state.best.qualified.method = density;
        state.best.qualified.fit = figures(42.33);
        const std::vector<std::string> notes = fitNotes(state);
        EXPECT_EQ(notes.empty() ? "" : notes.front(), c.said) << c.chosenTJ;
        EXPECT_TRUE(fitWarnings(state).empty()) << "a model's bias is no alarm";
    }
}

// The best estimate's goodness judges the eye; without one an exact fit's own does, and the standard fit's
// never does (it measures the fit's approximations), nor does the note point to a best estimate then.
TEST(GoodnessWarningTest, TheBestEstimateOrElseAnExactFitJudgesTheEye) {
    const EdgeGoodness poor{true, 80, 4, 1e-9}, good{true, 4, 4, 0.4};
    const struct {
        bool bestAvailable;
        EdgeGoodness best, chosen;
        FitMethod method;
        size_t warnings;
    } cases[] = {
        {true, poor, good, fitMethodNamed("standard"), 2},
        {true, good, poor, fitMethodNamed("exact"), 0},
        {false, good, poor, fitMethodNamed("exact"), 2},
        {false, good, poor, fitMethodNamed("standard"), 0},
    };
    for (const auto& c : cases) {
        ProgramState state;
        state.fitMethod = c.method;
        state.goodness = {c.chosen, c.chosen};
        state.best.available = c.bestAvailable;
        state.best.qualified.method = fitMethodNamed("density");
        state.best.qualified.goodness = {c.best, c.best};
        EXPECT_EQ(fitWarnings(state).size(), c.warnings) << c.bestAvailable << fitKey(c.method);
        const std::vector<std::string> notes = fitNotes(state);
        EXPECT_EQ(!notes.empty() &&
                      notes.back().ends_with("the best estimate's goodness of fit judges the eye"),
                  c.bestAvailable && !c.method.exactGaussian);
    }
}

// An exact fit at a density the density-fitted tails' interval leaves out is warned of, the boundary
// itself included in the interval; a density-fitted or standard choice, or no density interval, warns of
// nothing.
TEST(DensityContradictionTest, WarnsWhenTheAssumedDensityLiesOutsideTheFittedInterval) {
    const struct {
        FitMethod chosen;
        bool hasInterval;
        bool warns;
    } cases[] = {
        {fitMethodNamed("exact", 0.5), true, true},  {fitMethodNamed("exact", 0.24), true, false},
        {fitMethodNamed("exact", 0.25), true, true}, {fitMethodNamed("exact", 0.18), true, false},
        {fitMethodNamed("exact", 0.17), true, true}, {fitMethodNamed("exact", 0.5), false, false},
        {fitMethodNamed("standard"), true, false},   {fitMethodNamed("density"), true, false},
    };
    for (const auto& c : cases) {
        ProgramState state;
        state.fitMethod = c.chosen;
        BestEstimate& best = state.best;
        best.available = true;
        best.qualified.method = fitMethodNamed("density");
        best.qualified.fit.leftDensity = 0.2;
        best.qualified.fit.rightDensity = 0.22;
        best.qualified.intervals.hasDensity = c.hasInterval;
        best.qualified.intervals.transitionDensity = {0.18, 0.24};
        const std::vector<std::string> warnings = fitWarnings(state);
        EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u) << fitMethodName(c.chosen);
        if (c.warns) {
            EXPECT_EQ(warnings.front(), "the points contradict the assumed transition density " +
                                            formatGeneral(c.chosen.transitionDensity) +
                                            ": the density-fitted tails find 0.210 (95 % 0.180 to 0.240), "
                                            "and the exact fit's DJ and RJ sigma rest on it");
        }
    }
}

} // namespace

namespace {

// A run stored and opened again shows the figures, intervals and best estimate the run showed, by the
// fit the run used though another is chosen meanwhile, with the instrument the store names; the log
// alone, without the stored counts, gives intervals at least as wide.
TEST(StoredRunTest, OpensWithTheRunsOwnFitFiguresAndIntervals) {
    KelvaneLibrary kelvane;
    EyeParameters eye;
    eye.transitionDensity = 0.3;
    eye.eyeCenterPS = 51;
    BenchSession bench(kelvane, SimulatedModel::QX460, "QX460-GPIB", eye, 3);
    const FitMethod exact = fitMethodNamed("exact", 0.3);
    bench.session.chooseFitMethod(exact);
    bench.run();
    const ProgramState& live = bench.session.state();
    ASSERT_TRUE(hasJitterFigures(live.fit) && live.intervals.available && live.best.available);
    TempDir dir;
    const std::string log = dir.file("run.txt");
    ASSERT_TRUE(bench.session.writeLog(log));
    Provenance provenance;
    provenance.instrumentIdentity = live.origin.identification;
    provenance.connectionType = "simulated";
    provenance.address = "17";
    const std::string report =
        measureJsonReport(live, {}, log, bench.events.readings, bench.session.elapsedSec());
    const StoredMeasurement stored =
        storedMeasurementOf(live, bench.events.readings, {}, report, log, provenance);
    EXPECT_EQ(stored.fit, "exact Gaussian fit, assumed transition density 0.3");
    EXPECT_EQ(stored.figures.at("best.totalJitterPS"), live.best.qualified.fit.totalJitterPS);
    EXPECT_TRUE(std::filesystem::path(stored.logPath).is_absolute());

    RecordingMessenger messages;
    std::vector<std::string> events;
    RecordingEvents page(events);
    MeasurementSession opened({kelvane, messages, std::nullopt}, page, page);
    ASSERT_TRUE(opened.openStoredRun(storedRunOf(stored, log)));
    const ProgramState& shown = opened.state();
    EXPECT_EQ(shown.fitMethod, exact);
    const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); };
    for (const auto& [a, b] :
         {std::pair{&shown.fit, &live.fit}, {&shown.best.qualified.fit, &live.best.qualified.fit}})
        EXPECT_TRUE(same(a->totalJitterPS, b->totalJitterPS) &&
                    same(a->deterministicJitterPS, b->deterministicJitterPS));
    for (const auto& [a, b] : {std::pair{&shown.intervals, &live.intervals},
                               {&shown.best.qualified.intervals, &live.best.qualified.intervals}}) {
        EXPECT_FALSE(a->conservative);
        EXPECT_TRUE(same(a->totalJitterPS.low, b->totalJitterPS.low) &&
                    same(a->totalJitterPS.high, b->totalJitterPS.high))
            << a->totalJitterPS.low << " " << b->totalJitterPS.low;
    }
    EXPECT_EQ(shown.origin.identification, live.origin.identification);

    // The log alone: its counts are the fewest the points can have had.
    MeasurementSession file({kelvane, messages, std::nullopt}, page, page);
    file.chooseFitMethod(exact);
    ASSERT_TRUE(file.readLogFile(log));
    const auto width = [](const Interval& i) { return i.high - i.low; };
    EXPECT_TRUE(file.state().intervals.conservative);
    EXPECT_GE(width(file.state().intervals.totalJitterPS), width(live.intervals.totalJitterPS));
    EXPECT_GE(width(file.state().best.qualified.intervals.totalJitterPS),
              width(live.best.qualified.intervals.totalJitterPS));
}

} // namespace
