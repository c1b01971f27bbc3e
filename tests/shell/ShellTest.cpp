// SPDX-License-Identifier: MIT
// The window and its pages, offscreen: event routing, the bathtub page's chart and controls, Log and
// Read, the results and data pages, help and About.
#include "BathtubChart.h"
#include "ChartResultControl.h"
#include "ExtrapolationLimits.h"
#include "GaussianTail.h"
#include "HelpAbout.h"
#include "HelpWindow.h"
#include "JitterSetupControl.h"
#include "LogFile.h"
#include "MainWindow.h"
#include "MeasDataControl.h"
#include "NumberFormat.h"
#include "RecordingEvents.h"
#include "RunStatusLine.h"
#include "ShellFakes.h"
#include "ShellOptions.h"
#include "StatisticalResultsControl.h"
#include "TempDir.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Example logs shipped with the sources; several tests read them and expect their exact figures
// (for instance TJ "42.88" and a frequency of "1.0000E10" for this one), so editing either file
// changes those expectations.
const std::string kExample10G = QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt";
const std::string kExample2G5 = QUINDLE_EXAMPLES_DIR "/eye-2G5-rj4ps-dj40ps.txt";

// Fixture holding a whole window on the scripted services, with a trace of the window's calls and
// a temporary directory for files the tests write.
class WindowTest : public ::testing::Test {
protected:
    // The call trace is installed before any test acts, so every call the window makes from then
    // on lands in `calls`; tests clear the vector and compare it with the calls one action should
    // cause.
    WindowTest() {
        window.setCallTrace([this](const std::string& call) { calls.push_back(call); });
    }

    ChartResultControl& bathtub() { return *window.bathtubPage(); }
    BathtubChart& chart() { return *bathtub().chart(); }
    // Looks a child up by its object name, so a renamed control shows up as a nonfatal failure
    // that names it rather than as a silent mismatch.
    template <typename T = QWidget> T* control(QWidget* page, const char* name) {
        T* found = page->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            ADD_FAILURE() << "no control " << name;
        return found;
    }
    QString text(QWidget* page, const char* name) { return control<QLabel>(page, name)->text(); }
    QString message() { return control<QLineEdit>(&bathtub(), "MessageTextBox")->text(); }
    // Clicks through QPushButton::click, which emits the same signals a mouse click would, so the
    // page's own handler runs.
    void click(QWidget* page, const char* name) { control<QPushButton>(page, name)->click(); }
    // "Read From File" with `path` chosen in the dialog.
    void readThroughPage(const std::string& path) {
        f.dialogs.fileAnswers.push_back(path);
        click(&bathtub(), "ReadFileButton");
    }
    // Number of points the chart holds for one series index of BathtubChartModel, after any
    // filtering the chart does while drawing.
    int drawn(int series) { return chart().seriesGraph(series)->dataCount(); }
    std::vector<std::string> messages() { return f.messenger.texts(); }

    // Members are built in declaration order: the services must exist before the window that is
    // given them, and the window before InLockstep switches its host to lockstep. Reordering these
    // three lines would hand the window unbuilt services.
    ShellFixtureServices f;
    MainWindow window{f.services};
    // In lockstep, work sent to the session has finished by the time the call returns, so a test
    // can check the pages right after a click or a send.
    InLockstep lockstep{window};
    // Reaches the session's state directly, so a test can set a connection type or a fit method,
    // or read the record and fit, without driving the controls.
    ProgramState& state() { return window.host().sessionForSetUp().stateForSetUp(); }
    std::vector<std::string> calls;
    TempDir dir;
};

TEST_F(WindowTest, StartsOnTheSetupPageWithEmptyFiguresAndNoInstrument) {
    EXPECT_EQ(window.windowTitle(), "Corvane Technologies BER Quindle");
    QStringList tabs;
    for (int i = 0; i < window.tabs()->count(); ++i)
        tabs << window.tabs()->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Jitter Setup", "Bathtub Curve", "Jitter Results", "Measurement Data"}));
    EXPECT_EQ(window.tabs()->currentIndex(), MainWindow::kSetupTab);
    // The limit lists and the stored index agree: the pairs these tests use (index 0, 3, 6, 9 and
    // 11 with 1e-3, 1e-6, 1e-9, 1e-12 and 1e-14) all fit a limit of 10^-(3+index).
    EXPECT_EQ(state().record.setup.extrapolationLimitIndex, 9);
    EXPECT_EQ(state().record.setup.extrapolationLimit, 1e-12); // as the lists show it
    EXPECT_EQ(control<QComboBox>(&bathtub(), "LowerExtrapLimitComboBox")->currentText(), "1.0e-12");
    EXPECT_EQ(control<QComboBox>(window.setupPage(), "LowerExtrapLimitComboBox")->currentText(), "1.0e-12");
    for (const char* name : {"CRTJPSValue", "CRFrequencyValue", "CRUpperLimitValue", "CRStepSizeValue"})
        EXPECT_TRUE(text(&bathtub(), name).isEmpty()) << name;
    for (const char* name : {"SRNumPointsLeftValue", "OptBERValue", "SRElapsedTimeValue"})
        EXPECT_TRUE(text(window.resultsPage(), name).isEmpty()) << name;

    // Without an instrument, Run only says so: no event, no change of the controls.
    click(&bathtub(), "Run1");
    EXPECT_EQ(messages(),
              std::vector<std::string>{"No BERT Connection established, goto JitterSetupControl"});
    // No call may be traced; the streamed front element is only evaluated when the expectation
    // fails, that is when the vector is not empty.
    EXPECT_TRUE(calls.empty()) << calls.front();
    // Run stays enabled and Log keeps its idle caption, so the refused run left the controls
    // untouched.
    EXPECT_TRUE(control<QPushButton>(&bathtub(), "Run1")->isEnabled());
    EXPECT_EQ(control<QPushButton>(&bathtub(), "LogButton")->text(), "Log To File");
}

// The best estimate's curves can be drawn once there is one, beside the measurement's own.
TEST_F(WindowTest, TheBestEstimatesCurvesAreOfferedOnlyWithIt) {
    auto* box = control<QCheckBox>(&bathtub(), "BestCurvesCheckBox");
    EXPECT_FALSE(box->isEnabled());
    readThroughPage(kExample10G);
    EXPECT_EQ(text(&bathtub(), "CRBestFitValue"), "Gaussian tails, density fitted");
    ASSERT_TRUE(box->isEnabled());
    EXPECT_EQ(chart().legendNames(), QStringList({"Measured points", "Fitted curve"}));
    box->setChecked(true);
    EXPECT_GE(chart().secondCurve(BathtubChartModel::Left)->dataCount(), 2);
    EXPECT_EQ(chart().legendNames(), QStringList({"Measured points", "Fitted curve", "Best estimate curve"}));
}

TEST_F(WindowTest, EveryEventBecomesTheCallsOfItsRowInOrder) {
    // Each row raises one signal as a page would and lists, in order, the calls the window must
    // route it to.
    const std::vector<std::pair<std::function<void()>, std::vector<std::string>>> table = {
        {[&] { emit bathtub().MeasStarting(); },
         {"ChartResultControl1.UpdateSetup", "StatisticalResultsControl1.InitializeValues",
          "MeasDataControl1.Initialize"}},
        {[&] { emit bathtub().DataReady(); }, {"MeasDataControl1.UpdateData"}},
        {[&] { emit bathtub().CalculationsDone(); }, {"StatisticalResultsControl1.UpdateResults"}},
        {[&] { emit bathtub().CRChangeExtrapolationLimit(); },
         {"JitterSetupControl1.updateExtrapolationLimit"}},
        {[&] { emit window.setupPage()->JSChangeExtrapolationLimit(); },
         {"ChartResultControl1.updateExtrapolationLimit"}},
    };
    for (const auto& [raise, expected] : table) {
        // Cleared per row so each comparison sees only the calls caused by that row's signal.
        calls.clear();
        raise();
        EXPECT_EQ(calls, expected);
    }

    // After a read, MeasStarting empties the results page and the data page.
    readThroughPage(kExample10G);
    ASSERT_FALSE(text(window.resultsPage(), "CRTJPSValue").isEmpty());
    // With figures on the pages from the read, MeasStarting must clear them; the earlier rows ran
    // on empty pages and could not show this.
    emit bathtub().MeasStarting();
    for (const char* name : {"CRTJPSValue", "SRNumPointsLeftValue", "OptBERValue", "SRElapsedTimeValue"})
        EXPECT_TRUE(text(window.resultsPage(), name).isEmpty()) << name;
    EXPECT_TRUE(window.dataPage()->textBox()->toPlainText().isEmpty());
}

TEST_F(WindowTest, ResettingThePageRunsThePickFromNoEntryEvenForTheFirstEntry) {
    // Index 0 is chosen before the reset so that the reset's own pick lands on the first entry;
    // the exchange with the setup page must still take place.
    control<QComboBox>(&bathtub(), "LowerExtrapLimitComboBox")->setCurrentIndex(0);
    calls.clear();
    // Runs initializeValues on the session through the host; in lockstep it has finished before
    // the next line.
    window.host().send([](MeasurementSession& s) { s.initializeValues(); });
    // A limit of 1e-3 is the first list entry, and exactly one update reaches the setup page.
    EXPECT_EQ(state().record.setup.extrapolationLimit, 1e-3);
    EXPECT_EQ(calls, std::vector<std::string>{"JitterSetupControl1.updateExtrapolationLimit"});
}

TEST_F(WindowTest, CaptionsStandBesideTheirValues) {
    const std::vector<std::pair<const char*, QString>> bathtubCaptions = {
        {"FreqLabel", "Frequency (Hz):"},
        {"BitPeriodLabel", "Bit Period (ps):"},
        {"EyeOpeningLabel", "Eye Opening (ps):"},
        {"EyeOpeningUILabeL", "Eye Opening (UI):"},
        {"LeftUILabel", "Left Intersect (UI):"},
        {"RightUILabel", "Right Intersect (UI):"},
        {"TotalJitterUILabel", "TJ (UI):"},
        {"TotalJitterPSLabel", "TJ (ps):"},
        {"DJLabel", "DJ (ps):"},
        {"RJLabel", "RJ pk-pk (ps):"},
        {"RJSigmaLabel", "RJ sigma (ps):"},
        {"UpperLimitLabel", "Upper Meas Limit BER:"},
        {"LowerLimitLabel", "Lower Meas Limit BER:"},
        {"ErrorsPerStepLabel", "Err Per Step:"},
        {"MaxAccumTimeLabel", "Max Accum Time (s):"},
        {"MinPointsLabel", "Min Req Pts:"},
        {"StepSizeLabel", "Step Size (ps):"},
        {"ExtrapLimitLabel", "Results for BER:"}};
    for (const auto& [name, caption] : bathtubCaptions)
        EXPECT_EQ(text(&bathtub(), name), caption) << name;
    // The value label carries its caption as accessible description, so a screen reader can name
    // the figure it reads.
    EXPECT_EQ(control<QLabel>(&bathtub(), "CRDJPSValue")->accessibleDescription(), "DJ (ps):");
    const std::vector<std::pair<const char*, QString>> resultsCaptions = {
        {"CRExtrapLimitLabel", "Results for BER:"},
        {"CREyeCrossingLabel", "Eye Crossing (ps):"},
        {"OptDelayLabel", "Optimal delay sampling pt (ps):"},
        {"OptBERLabel", "for a BER of:"},
        {"SRSigmaLeftLabel", "Sigma Left:"},
        {"SRRightCoeffOfDetLabel", "Coeff of Determination:"},
        {"SRElapsedTimeLabel", "Measurement Time:"},
        {"RightEdgeLabel", "\"Right\" Edge"}};
    for (const auto& [name, caption] : resultsCaptions)
        EXPECT_EQ(text(window.resultsPage(), name), caption) << name;
}

TEST_F(WindowTest, SelectingATabRefreshesThatPagesConnectionOnly) {
    // For each tab, the calls that selecting it must cause: the bathtub and setup pages refresh
    // their connection box, the results and data pages cause no call.
    const std::vector<std::pair<int, std::vector<std::string>>> table = {
        {MainWindow::kBathtubTab, {"ChartResultControl1.showBertConnection"}},
        {MainWindow::kResultsTab, {}},
        {MainWindow::kDataTab, {}},
        {MainWindow::kSetupTab, {"JitterSetupControl1.showSetupBertConnection"}},
    };
    for (const auto& [tab, expected] : table) {
        calls.clear();
        // The connection type is set directly in the state each round and showForSetUp is called
        // before the tab changes; the boxes checked after the loop must then show that type.
        state().connection.bertConnectionType = "QX460-GPIB";
        window.host().showForSetUp();
        window.tabs()->setCurrentIndex(tab);
        EXPECT_EQ(calls, expected) << tab;
    }
    EXPECT_EQ(control<QLineEdit>(window.setupPage(), "BertConnectionSetupTextBox")->text(), "QX460-GPIB");
    EXPECT_EQ(control<QLineEdit>(&bathtub(), "BertConnectionChartTextBox")->text(), "QX460-GPIB");
}

TEST_F(WindowTest, ALimitPickedOnEitherPageReachesTheOtherAndTheExchangeEndsAfterOneRound) {
    // Index 6 picked on the bathtub page: the setup page is updated, then the bathtub page once
    // more, and the trace stops at those two calls, so the pages do not keep echoing the change to
    // each other.
    control<QComboBox>(&bathtub(), "LowerExtrapLimitComboBox")->setCurrentIndex(6);
    EXPECT_EQ(calls, (std::vector<std::string>{"JitterSetupControl1.updateExtrapolationLimit",
                                               "ChartResultControl1.updateExtrapolationLimit"}));
    EXPECT_EQ(control<QComboBox>(window.setupPage(), "LowerExtrapLimitComboBox")->currentIndex(), 6);
    EXPECT_EQ(state().record.setup.extrapolationLimitIndex, 6);
    EXPECT_EQ(state().record.setup.extrapolationLimit, 1e-9);

    calls.clear();
    // The same in the other direction: picking on the setup page traces the bathtub update first,
    // then the setup update, and nothing after.
    control<QComboBox>(window.setupPage(), "LowerExtrapLimitComboBox")->setCurrentIndex(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"ChartResultControl1.updateExtrapolationLimit",
                                               "JitterSetupControl1.updateExtrapolationLimit"}));
    EXPECT_EQ(control<QComboBox>(&bathtub(), "LowerExtrapLimitComboBox")->currentIndex(), 3);
    EXPECT_EQ(state().record.setup.extrapolationLimit, 1e-6);
}

TEST_F(WindowTest, ReadingEachExampleShowsItsFiguresPointsAndStatistics) {
    // Each row is a log file, its expected TJ and frequency texts, and its left and right point
    // counts; a count of 0 means the counts are not checked for that file.
    const std::vector<std::tuple<std::string, QString, QString, int, int>> examples = {
        {kExample10G, "42.88", "1.0000E10", 6, 7},
        {kExample2G5, "94.92", "2.5000E09", 0, 0},
    };
    for (const auto& [path, tj, frequency, left, right] : examples) {
        readThroughPage(path);
        const MeasurementRecord& r = state().record;
        if (left > 0) {
            EXPECT_EQ(r.leftPointCount, left);
            EXPECT_EQ(r.rightPointCount, right);
        }
        EXPECT_EQ(text(&bathtub(), "CRTJPSValue"), tj);
        EXPECT_EQ(text(&bathtub(), "CRFrequencyValue"), frequency);
        // Both examples store an upper measurement limit of 1e-3, printed with two decimals in
        // exponent form.
        EXPECT_EQ(text(&bathtub(), "CRUpperLimitValue"), "1.00E-03");
        EXPECT_EQ(text(window.resultsPage(), "CRTJPSValue"), tj);
        EXPECT_EQ(text(window.resultsPage(), "SRNumPointsLeftValue"), QString::number(r.leftPointCount));
        EXPECT_EQ(message(), QString::fromStdString("Loaded measurement data from: " + path));
        // A file's points come without error counts: the intervals rest on the fewest they can have had.
        ASSERT_TRUE(state().intervals.available);
        // The intervals are conservative because a file's points carry no error counts, and the
        // fitted TJ must lie strictly inside its own 95 % interval.
        EXPECT_TRUE(state().intervals.conservative);
        EXPECT_LT(state().intervals.totalJitterPS.low, state().fit.totalJitterPS);
        EXPECT_GT(state().intervals.totalJitterPS.high, state().fit.totalJitterPS);
        // An interval label shows its two ends joined by one spaced en dash, so exactly one
        // separator is counted.
        EXPECT_EQ(text(&bathtub(), "CRRJSigmaPSInterval").count(QStringLiteral(" \u2013 ")), 1);
        EXPECT_TRUE(
            text(window.resultsPage(), "SRIntervalNote").startsWith("95 % intervals are conservative"));
        // The chart holds exactly the points in use, and the curves only points a log axis can show.
        EXPECT_EQ(drawn(BathtubChartModel::Left), r.leftPointCount);
        EXPECT_EQ(drawn(BathtubChartModel::Right), r.rightPointCount);
        EXPECT_EQ(drawn(BathtubChartModel::LeftRejected), 0);
        EXPECT_GE(drawn(BathtubChartModel::LeftBT), 2);
        EXPECT_GE(drawn(BathtubChartModel::RightBT), 2);
        // Every drawn value of every series must be positive: the BER axis is logarithmic here,
        // and a zero or negative value would have no place on it.
        for (int s = 0; s < BathtubChartModel::kSeriesCount; ++s)
            for (auto it = chart().seriesGraph(s)->data()->constBegin();
                 it != chart().seriesGraph(s)->data()->constEnd(); ++it)
                ASSERT_GT(it->value, 0) << "series " << s;
        const QString list = window.dataPage()->textBox()->toPlainText();
        // The data page lists each point on one line containing " ps ", so the count of that
        // marker equals the number of points read.
        EXPECT_EQ(list.count(QLatin1String(" ps ")), r.leftPointCount + r.rightPointCount);
    }
    // Reading both examples must raise no message box; the streamed front element is only
    // evaluated on failure.
    EXPECT_TRUE(messages().empty()) << messages().front();
}

TEST_F(WindowTest, PickingLimitsMovesTheReferenceLineAndOnlyEverLowersTheFloor) {
    // The axis floor starts a decade below the extrapolation limit: 1e-12 gives 1e-13.
    readThroughPage(kExample10G); // lower limit 1e-8, extrapolation 1e-12
    EXPECT_DOUBLE_EQ(chart().yAxis->range().lower, 1e-13);
    EXPECT_DOUBLE_EQ(chart().referenceLine()->point1->value(), 1e-12);
    auto* list = control<QComboBox>(&bathtub(), "LowerExtrapLimitComboBox");
    // Index 11 is 1e-14, so the floor drops to 1e-15 and the reference line moves to 1e-14.
    list->setCurrentIndex(11); // 1.0e-14
    EXPECT_DOUBLE_EQ(chart().yAxis->range().lower, 1e-15);
    EXPECT_DOUBLE_EQ(chart().referenceLine()->point1->value(), 1e-14);
    const QString tjAt14 = text(&bathtub(), "CRTJPSValue");
    // 1e-14 is more than five decades below the left edge's lowest BER: the page says so, without a box.
    EXPECT_EQ(text(&bathtub(), "ExtrapolationWarningLabel"),
              "The fit extrapolates 6.32 decades below the lowest BER measured on the left edge; "
              "5.11 decades below the lowest BER measured on the right edge");
    // The results page shows the left edge's extrapolation depth with two decimals, the same 6.32
    // as the warning.
    EXPECT_EQ(text(window.resultsPage(), "SRExtrapLeftValue"), "6.32");
    EXPECT_TRUE(messages().empty());
    // Going back to 1e-3 moves the reference line up but leaves the floor at 1e-15: the floor
    // follows the lowest limit picked so far, never a higher one.
    list->setCurrentIndex(0); // 1.0e-3
    EXPECT_DOUBLE_EQ(chart().yAxis->range().lower, 1e-15);
    EXPECT_DOUBLE_EQ(chart().referenceLine()->point1->value(), 1e-3);
    EXPECT_NE(text(&bathtub(), "CRTJPSValue"), tjAt14); // refitted at the new limit
    EXPECT_TRUE(text(&bathtub(), "ExtrapolationWarningLabel").isEmpty());
    EXPECT_EQ(text(window.resultsPage(), "CRExtrapLimitValue"), "1.00E-03");
}

TEST_F(WindowTest, TheQScaleDrawsEachGaussianEdgeAsAStraightLineMarkedInBer) {
    // An exact fit with an assumed transition density of 0.5, whose curves are exact Gaussian
    // tails and therefore straight on the Q scale.
    const FitMethod exact{true, 0.5};
    state().fitMethod = exact; // its curve is the exact Gaussian tail: straight in Q
    readThroughPage(kExample10G);
    auto* box = control<QCheckBox>(&bathtub(), "QScaleCheckbox");
    box->setChecked(true);
    // On the Q scale the y axis becomes linear, holding -Q instead of BER.
    EXPECT_EQ(chart().yAxis->scaleType(), QCPAxis::stLinear);
    // The chart receives points as float, so the expected BER is narrowed to float too; with the
    // stored double, the two Q values would differ in their last bits.
    const double firstBER = static_cast<float>(state().record.leftEdgePoints[0][1]);
    EXPECT_DOUBLE_EQ(chart().seriesGraph(BathtubChartModel::Left)->data()->at(0)->value,
                     -gaussianTailInverse(firstBER));
    EXPECT_EQ(drawn(BathtubChartModel::Left), state().record.leftPointCount);
    EXPECT_DOUBLE_EQ(chart().referenceLine()->point1->value(), -gaussianTailInverse(1e-12));
    const auto curve = chart().seriesGraph(BathtubChartModel::LeftBT)->data();
    ASSERT_GE(curve->size(), 3);
    // Compares the slope of each pair of adjacent curve segments; on a straight line they agree,
    // and 5 % of the left slope is allowed for rounding.
    for (int i = 1; i + 1 < curve->size(); ++i) {
        const double left =
            (curve->at(i)->value - curve->at(i - 1)->value) / (curve->at(i)->key - curve->at(i - 1)->key);
        const double right =
            (curve->at(i + 1)->value - curve->at(i)->value) / (curve->at(i + 1)->key - curve->at(i)->key);
        EXPECT_NEAR(left, right, 0.05 * std::fabs(left)) << i;
    }
    chart().setCursorTracking(true);
    // Cursor at 0.2 UI and BER 1e-6 with a bit period of 100 ps and an eye crossing at -49 ps: 0.2
    // × 100 = 20 ps, and -49 + 20 = -29 ps; BER 1e-6 corresponds to Q 4.75.
    chart().trackCursorAt(0.2, 1e-6);
    // The example's bit period is 100 ps and its eye crossing -49 ps.
    EXPECT_EQ(chart().cursorPrompt(), "0.2000 UI, -29.00 ps, BER 1.00E-06, Q 4.75");

    box->setChecked(false);
    // Unticking returns to a logarithmic axis with BER values again and the default full range
    // from 1e-13 to 1.
    EXPECT_EQ(chart().yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_DOUBLE_EQ(chart().seriesGraph(BathtubChartModel::Left)->data()->at(0)->value, firstBER);
    EXPECT_EQ(chart().yAxis->range(), QCPRange(1e-13, 1));
}

// A file's points get the bars of the least counts they can have had, each on its own point (the right
// edge, stored towards lower x, included); a reading that counted no error shows as an arrow in its place.
TEST_F(WindowTest, ErrorBarsSitOnTheirPointsAndAnUncountedReadingIsAnUpperBound) {
    readThroughPage(kExample10G);
    auto* box = control<QCheckBox>(&bathtub(), "ErrorBarsCheckbox");
    EXPECT_FALSE(chart().errorBarsOf(BathtubChartModel::Right)->visible());
    EXPECT_FALSE(box->toolTip().isEmpty());
    box->setChecked(true);
    // An independent library object is enough here to recompute the counts the page assumed for
    // each reading.
    KelvaneLibrary kelvane;
    const ErrorCounts counts = countsFor(state(), kelvane);
    const MeasurementRecord& r = state().record;
    const auto points = chart().seriesGraph(BathtubChartModel::Right)->data();
    const auto bars = chart().errorBarsOf(BathtubChartModel::Right)->data();
    ASSERT_EQ(points->size(), r.rightPointCount);
    ASSERT_EQ(bars->size(), static_cast<size_t>(r.rightPointCount));
    for (int k = 0; k < r.rightPointCount; ++k) {
        // The right edge is stored towards lower x but drawn in increasing x, so stored reading k
        // is drawn at the mirrored index; with 7 points, k = 0 is drawn at index 6.
        const int i = r.rightPointCount - 1 - k; // drawn in the order of x
        const ReadingCounts& c = counts.right[static_cast<size_t>(k)];
        const BerInterval interval = berInterval(c.errors, c.bits);
        const double y = points->at(i)->value;
        // Each bar is stored as distances below and above its point; adding them to the point's
        // value must give the interval's ends, to a relative 1e-6.
        EXPECT_NEAR(y - bars->at(i).errorMinus, interval.low, 1e-6 * interval.low) << k;
        EXPECT_NEAR(y + bars->at(i).errorPlus, interval.high, 1e-6 * interval.high) << k;
    }
    BathtubChartModel& model = window.host().sessionForSetUp().chartForSetUp();
    // A rejected right-edge point at 1e-9 whose reading counted no error in 1e9 bits is planted
    // straight into the model, then shown and redrawn.
    model.setPoint(BathtubChartModel::RightRejected, 0, 0.9f, 1e-9f);
    model.setInterval(BathtubChartModel::RightRejected, 0, berInterval(0, 1e9));
    window.host().showForSetUp();
    chart().refresh();
    // With error bars on, the uncounted reading is not drawn as a point but as an upper bound: its
    // bound graph holds one point at the interval's upper end, about 2.996e-9, which matches
    // -ln(0.05)/1e9.
    EXPECT_EQ(drawn(BathtubChartModel::RightRejected), 0);
    const QCPGraph* bounds = chart().upperBoundsOf(BathtubChartModel::RightRejected);
    ASSERT_EQ(bounds->dataCount(), 1);
    EXPECT_NEAR(bounds->data()->at(0)->value, 2.996e-9, 1e-12);
    box->setChecked(false);
    // With the bars off, the rejected point is drawn again as an ordinary point and its bound
    // disappears.
    EXPECT_EQ(drawn(BathtubChartModel::RightRejected), 1);
    EXPECT_EQ(bounds->dataCount(), 0);
    EXPECT_EQ(chart().legendNames().last(), "Rejected points");
}

TEST_F(WindowTest, AnOverlayIsDrawnBesideTheMeasurementAndTouchesNothingElse) {
    readThroughPage(kExample10G);
    const MeasurementRecord before = state().record;
    const QString tj = text(&bathtub(), "CRTJPSValue");
    // The overlay file is queued for the overlay button's dialog; it is drawn beside the loaded
    // measurement without replacing it.
    f.dialogs.fileAnswers.push_back(kExample2G5);
    click(&bathtub(), "OverlayButton");
    // Seven points on each edge of the overlay, and its curves are drawn dashed to tell them from
    // the measurement's.
    EXPECT_EQ(chart().overlayGraph(BathtubChartModel::Left)->dataCount(), 7);
    EXPECT_EQ(chart().overlayGraph(BathtubChartModel::Right)->dataCount(), 7);
    EXPECT_GE(chart().overlayGraph(BathtubChartModel::LeftBT)->dataCount(), 2);
    EXPECT_EQ(chart().overlayGraph(BathtubChartModel::RightBT)->pen().style(), Qt::DashLine);
    EXPECT_EQ(chart().overlayLegend(),
              "Overlay: eye-2G5-rj4ps-dj40ps.txt, TJ 94.92 ps (0.24 UI), standard fit");
    // Its unit intervals are of another length: the page says so.
    EXPECT_EQ(
        text(&bathtub(), "OverlayWarningLabel"),
        "The overlay was measured at 2.5000E09 Hz, this measurement at 1.0000E10 Hz: each is drawn in unit "
        "intervals of its own bit period.");
    // The measurement, its figures and the other pages are as they were.
    EXPECT_EQ(text(&bathtub(), "CRTJPSValue"), tj);
    EXPECT_EQ(text(window.resultsPage(), "CRTJPSValue"), tj);
    // Frequency and point counts are compared with a copy taken before the overlay, so any write
    // into the record would show.
    EXPECT_EQ(state().record.Frequency, before.Frequency);
    EXPECT_EQ(state().record.leftPointCount, before.leftPointCount);
    EXPECT_EQ(drawn(BathtubChartModel::Left), before.leftPointCount);
    EXPECT_TRUE(control<QPushButton>(&bathtub(), "ClearOverlayButton")->isEnabled());

    // A file that cannot be read says so, and the overlay stays.
    f.dialogs.fileAnswers.push_back(dir.file("missing.txt"));
    click(&bathtub(), "OverlayButton");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].starts_with("Error in Data file operation: "));
    EXPECT_EQ(chart().overlayLegend(),
              "Overlay: eye-2G5-rj4ps-dj40ps.txt, TJ 94.92 ps (0.24 UI), standard fit");

    // Another fit refits it: its TJ is that file's by that fit, as the command line analyses it.
    control<QRadioButton>(window.setupPage(), "ExactFitCheckBox")->click();
    RecordingMessenger quiet;
    std::vector<std::string> log;
    RecordingEvents events(log);
    KelvaneLibrary kelvane;
    // A separate session with its own quiet messenger and recorded events analyses the overlay
    // file with the exact fit, giving the TJ the overlay legend must show.
    MeasurementSession analysis({kelvane, quiet, std::nullopt}, events, events);
    analysis.chooseFitMethod(fitMethodNamed("exact"));
    ASSERT_TRUE(analysis.analyzeLogFile(kExample2G5));
    const FitResults& exact = analysis.state().fit;
    EXPECT_EQ(chart().overlayLegend().toStdString(),
              "Overlay: eye-2G5-rj4ps-dj40ps.txt, TJ " + formatGrouped(exact.totalJitterPS, 2) + " ps (" +
                  formatGrouped(exact.totalJitterUI, 2) +
                  " UI), exact Gaussian fit, assumed transition density 0.5");
    // Guards the check above: the exact fit's TJ differs from the standard fit's 94.92, so a
    // legend that was not refitted would fail.
    EXPECT_NE(formatGrouped(exact.totalJitterPS, 2), "94.92");
    // A stored run comes with its own fit, and the overlay follows it.
    StoredRun stored;
    stored.logPath = kExample10G;
    stored.fitMethod = fitMethodNamed("density");
    // Opening a stored run that names the density fit moves the overlay to that fit as well.
    window.openStoredRun(stored);
    EXPECT_TRUE(chart().overlayLegend().endsWith("Gaussian tails, density fitted"))
        << chart().overlayLegend().toStdString();

    // It converts with the view, and goes with "Clear Overlay".
    control<QCheckBox>(&bathtub(), "QScaleCheckbox")->setChecked(true);
    // On the Q scale overlay values are converted to -Q as well; a BER below 0.5 gives a negative
    // value.
    EXPECT_LT(chart().overlayGraph(BathtubChartModel::Left)->data()->at(0)->value, 0);
    click(&bathtub(), "ClearOverlayButton");
    EXPECT_EQ(chart().overlayGraph(BathtubChartModel::Left)->dataCount(), 0);
    EXPECT_TRUE(chart().overlayLegend().isEmpty());
    EXPECT_TRUE(text(&bathtub(), "OverlayWarningLabel").isEmpty());
    EXPECT_FALSE(control<QPushButton>(&bathtub(), "ClearOverlayButton")->isEnabled());
}

// What a screen reader or an automation tool reads is what the window shows: a value label's value (empty
// while it shows none), an interval that names its figure, the time left, the Stop button while it stops.
TEST_F(WindowTest, AssistiveTechnologyReadsWhatTheWindowShows) {
    // Reads through QAccessible, as assistive technology would, rather than through the widget's
    // own text.
    const auto read = [](QWidget* w, QAccessible::Text t = QAccessible::Name) {
        return QAccessible::queryAccessibleInterface(w)->text(t);
    };
    auto* tj = control<QLabel>(&bathtub(), "CRTJPSValue");
    // An empty value label reads as an empty name rather than a placeholder.
    EXPECT_EQ(read(tj), "");
    readThroughPage(kExample10G);
    EXPECT_EQ(read(tj), "42.88");
    EXPECT_EQ(read(tj, QAccessible::Description), "TJ (ps):");
    auto* interval = control<QLabel>(&bathtub(), "CRTJPSInterval");
    EXPECT_EQ(read(interval), interval->text());
    EXPECT_EQ(read(interval, QAccessible::Description), "TJ 95 % interval");
    bathtub().statusLine()->preparing(4, std::nullopt);
    // 65 seconds reads as 1:05, minutes then two-digit seconds.
    bathtub().statusLine()->showTimeLeft(65, true);
    EXPECT_EQ(read(control<QLabel>(&bathtub(), "RunTimeLeftLabel")), "the run takes about 1:05");
    // Set through the keyboard or assistive technology, not clicked: a zoom box zooms all the same.
    control<QCheckBox>(&bathtub(), "HorizZoomCheckbox")->setChecked(true);
    EXPECT_TRUE(chart().horizontalZoom());
    // A connection type lets Run start; while running, the Log button is read as Stop.
    state().connection.bertConnectionType = "QX460-GPIB";
    click(&bathtub(), "Run1");
    EXPECT_EQ(read(control<QPushButton>(&bathtub(), "LogButton")), "Stop");
}

TEST_F(WindowTest, ZoomFollowsTheTwoBoxesAndClearingBothReturnsToTheFullView) {
    auto* horiz = control<QCheckBox>(&bathtub(), "HorizZoomCheckbox");
    auto* vert = control<QCheckBox>(&bathtub(), "VertZoomCheckbox");
    QCPAxisRect* rect = chart().axisRect();
    // Rows are horizontal box, vertical box, and whether x and y then zoom; each row keeps
    // zoom-by-rectangle on.
    const std::vector<std::tuple<bool, bool, bool, bool>> table = {
        {true, false, true, false}, {false, true, false, true}, {true, true, true, true}};
    for (const auto& [h, v, zoomsX, zoomsY] : table) {
        horiz->setChecked(h);
        vert->setChecked(v);
        // The signal is emitted by hand after both boxes are set, as a click on the horizontal box
        // would emit it.
        horiz->clicked(h);
        EXPECT_EQ(chart().selectionRectMode(), QCP::srmZoom);
        EXPECT_EQ(rect->rangeZoomAxes(Qt::Horizontal).contains(chart().xAxis), zoomsX);
        EXPECT_EQ(rect->rangeZoomAxes(Qt::Vertical).contains(chart().yAxis), zoomsY);
    }
    // The view is moved away from the full range so that clearing both boxes visibly restores it.
    chart().xAxis->setRange(0.1, 0.3);
    chart().yAxis->setRange(1e-9, 1e-3);
    horiz->setChecked(false);
    vert->setChecked(false);
    vert->clicked(false);
    EXPECT_EQ(chart().selectionRectMode(), QCP::srmNone);
    // The full view is -0.25 to 1.25 UI, and 1e-13 to 1 in BER: a decade below the default limit
    // of 1e-12.
    EXPECT_EQ(chart().xAxis->range(), QCPRange(-0.25, 1.25));
    EXPECT_EQ(chart().yAxis->range(), QCPRange(1e-13, 1));
}

TEST_F(WindowTest, CursorTrackToggles) {
    auto* button = control<QPushButton>(&bathtub(), "CursorButton");
    button->click();
    EXPECT_TRUE(chart().cursorTracking());
    chart().trackCursorAt(0.25, 1e-6);
    // With nothing read, the prompt gives only the position in UI and the BER.
    EXPECT_EQ(chart().cursorPrompt(), "0.2500 UI, BER 1.00E-06");
    button->click();
    EXPECT_FALSE(chart().cursorTracking());
    EXPECT_TRUE(chart().cursorPrompt().isEmpty());
    // Once tracking is off, moving the cursor leaves the prompt empty.
    chart().trackCursorAt(0.25, 1e-6);
    EXPECT_TRUE(chart().cursorPrompt().isEmpty());
}

TEST_F(WindowTest, ScreenAndPrintColours) {
    const auto colourOf = [&](int series) {
        return chart().seriesGraph(series)->scatterStyle().pen().color();
    };
    EXPECT_EQ(chart().axisRect()->backgroundBrush().color(), QColor(Qt::black));
    EXPECT_EQ(colourOf(BathtubChartModel::Left), QColor(0, 255, 0));
    EXPECT_EQ(colourOf(BathtubChartModel::RightRejected), QColor(255, 255, 255));
    EXPECT_EQ(chart().seriesGraph(BathtubChartModel::RightBT)->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(chart().referenceLine()->pen().color(), QColor(128, 128, 128));
    EXPECT_EQ(chart().xAxis->tickLabelColor(), QColor(Qt::white));
    // Print colours swap the background to white and the axis text to black; the green of the
    // measured points stays.
    chart().setPrintColours(true);
    EXPECT_EQ(chart().axisRect()->backgroundBrush().color(), QColor(Qt::white));
    EXPECT_EQ(chart().xAxis->tickLabelColor(), QColor(Qt::black));
    EXPECT_EQ(colourOf(BathtubChartModel::RightRejected), QColor(Qt::black)); // white would vanish on paper
    EXPECT_EQ(colourOf(BathtubChartModel::Right), QColor(0, 255, 0));
    chart().setPrintColours(false);
    EXPECT_EQ(chart().axisRect()->backgroundBrush().color(), QColor(Qt::black));
    EXPECT_EQ(colourOf(BathtubChartModel::LeftRejected), QColor(255, 255, 255));
}

TEST_F(WindowTest, ALogWrittenAfterAReadReadsBackToTheSameRecord) {
    readThroughPage(kExample10G);
    // The record is copied before the log is written and read back, because the read replaces the
    // state's record.
    const auto record = std::make_unique<MeasurementRecord>(state().record);
    const MeasurementRecord& beforeRecord = *record;
    const FitResults beforeFit = state().fit;
    const std::string log = dir.file("JitterLog.txt");
    f.dialogs.fileAnswers.push_back(log);
    click(&bathtub(), "LogButton");
    // The proposed name is built from the fixed clock's month, day, hour, minute and second,
    // unpadded and without a year.
    EXPECT_EQ(f.dialogs.proposedNames, std::vector<std::string>{"JitterLog12_8_9_5_7.txt"});
    EXPECT_EQ(message(), QString::fromStdString("saved measurements to: " + log));

    // Reading the log just written must give back the same points, frequency, limits, elapsed time
    // and fitted TJ.
    readThroughPage(log);
    const MeasurementRecord& r = state().record;
    ASSERT_EQ(r.leftPointCount, beforeRecord.leftPointCount);
    ASSERT_EQ(r.rightPointCount, beforeRecord.rightPointCount);
    for (int i = 0; i < r.leftPointCount; ++i)
        EXPECT_EQ(r.leftEdgePoints[i][1], beforeRecord.leftEdgePoints[i][1]);
    EXPECT_EQ(r.Frequency, beforeRecord.Frequency);
    EXPECT_EQ(r.setup.lowerBERLimit, beforeRecord.setup.lowerBERLimit);
    EXPECT_EQ(r.elapsedTime, beforeRecord.elapsedTime);
    EXPECT_EQ(state().fit.totalJitterPS, beforeFit.totalJitterPS);
    EXPECT_TRUE(messages().empty());
}

TEST_F(WindowTest, AFailedLogShowsOnlyTheErrorAndKeepsTheExistingFile) {
    // Before any measurement there is nothing to log or save: a message says so, and no dialog opens.
    click(&bathtub(), "LogButton");
    // With no measurement, both Log and Save to CSV refuse with a message before any dialog opens,
    // so no name is proposed.
    click(window.dataPage(), "MeasSaveToCSVFileButton");
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "There is no measurement to log: no points were measured or read.",
                              "There is no measurement to save: no points were measured or read."}));
    EXPECT_TRUE(f.dialogs.proposedNames.empty());
    // Cleared so the messages of the next part are counted from zero.
    f.messenger.clear();

    readThroughPage(kExample10G);
    const std::string existing = dir.file("taken.txt");
    // The chosen file already exists: the log is refused with one error and the file keeps its
    // content.
    writeFile(existing, "keep me");
    f.dialogs.fileAnswers.push_back(existing);
    click(&bathtub(), "LogButton");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].starts_with("Error in Log file operation: ")) << messages()[0];
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_FALSE(message().startsWith("saved"));

    // A cancelled dialog writes nothing and says nothing.
    click(&bathtub(), "LogButton");
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(WindowTest, AFailedOrCancelledReadLeavesTheMeasurementAsItWas) {
    readThroughPage(kExample10G);
    const QString tj = text(&bathtub(), "CRTJPSValue");
    const int16_t left = state().record.leftPointCount;

    // Nothing queued: the dialog is cancelled and the figures and limits stay.
    click(&bathtub(), "ReadFileButton"); // cancelled
    EXPECT_EQ(text(&bathtub(), "CRTJPSValue"), tj);
    EXPECT_EQ(text(&bathtub(), "CRLowerLimitValue"), "1.00E-08");

    const std::string broken = dir.file("broken.txt");
    // Declares three left-edge points, then gives one good line and one it cannot parse, so the
    // read fails part way.
    writeFile(broken,
              "Frequency:\n2500000000\nLeft Edge:\n3\n            -40   ,   1E-3\n            oops\n");
    readThroughPage(broken);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].starts_with("Error in Data file operation: ")) << messages()[0];
    // A failed read changes neither the record nor the chart nor the status line, which still
    // names the file read before.
    EXPECT_EQ(state().record.leftPointCount, left);
    EXPECT_EQ(state().record.Frequency, 1e10);
    EXPECT_EQ(text(&bathtub(), "CRTJPSValue"), tj);
    EXPECT_EQ(drawn(BathtubChartModel::Left), left);
    EXPECT_EQ(message(), QString::fromStdString("Loaded measurement data from: " + kExample10G));
}

TEST_F(WindowTest, AReadReplacesEveryPointOfTheMeasurementBefore) {
    // Curves of an earlier measurement do not stay on the chart.
    readThroughPage(kExample10G);
    const std::string fewer = dir.file("fewer.txt");
    std::string log = readFile(kExample10G);
    // Everything from "Right Edge:" on is replaced by a right edge with zero points, in the file's
    // CRLF line endings.
    log.replace(log.find("Right Edge:"), std::string::npos, "Right Edge:\r\n0\r\n");
    writeFile(fewer, log);
    readThroughPage(fewer);
    // Reading this file must drop the right-edge points and curve left by the earlier read and
    // show a right sigma of 0.00.
    EXPECT_EQ(drawn(BathtubChartModel::Right), 0);
    EXPECT_EQ(drawn(BathtubChartModel::RightBT), 0);
    EXPECT_EQ(state().fit.rightSigmaPS, 0);
    EXPECT_EQ(text(window.resultsPage(), "SRSigmaRightValue"), "0.00");
}

TEST_F(WindowTest, TheListsFollowTheLimitAFileStored) {
    std::string log = readFile(kExample10G);
    const std::string key = "extrapolationLimit:\r\n1E-12\r\n";
    ASSERT_NE(log.find(key), std::string::npos);
    const std::string at9 = dir.file("at1e-9.txt");
    // The same log with its stored limit changed to 1e-9; reading it moves both lists to index 6.
    writeFile(at9, std::string(log).replace(log.find(key), key.size(), "extrapolationLimit:\r\n1E-09\r\n"));
    readThroughPage(at9);
    EXPECT_EQ(state().record.setup.extrapolationLimitIndex, 6);
    EXPECT_EQ(control<QComboBox>(&bathtub(), "LowerExtrapLimitComboBox")->currentText(), "1.0e-9");
    EXPECT_EQ(control<QComboBox>(window.setupPage(), "LowerExtrapLimitComboBox")->currentText(), "1.0e-9");
}

// A file the reader refuses (no data rate, a limit the lists do not offer) changes nothing on any page.
TEST_F(WindowTest, AFileTheReaderRefusesChangesNothing) {
    readThroughPage(kExample10G);
    const QString list = window.dataPage()->textBox()->toPlainText();
    const std::string log = readFile(kExample10G);
    // Writes a copy of the example with one text replaced and returns its path; each row below
    // changes exactly one line.
    const auto edited = [&](const std::string& name, const std::string& from, const std::string& to) {
        writeFile(dir.file(name), std::string(log).replace(log.find(from), from.size(), to));
        return dir.file(name);
    };
    const std::string limit = "extrapolationLimit:\r\n1E-12\r\n";
    // Each row is an edited file and the start of the refusal the reader must give: a zero rate,
    // no Frequency line, a limit not in the lists, and a zero limit.
    const std::vector<std::pair<std::string, std::string>> files = {
        {edited("zero-rate.txt", "10000000000", "0"), "no data rate in this log (Frequency 0 on line 2)"},
        {edited("no-rate.txt", "Frequency:\r\n10000000000\r\n", ""), "no \"Frequency:\" line before"},
        {edited("off-list.txt", limit, "extrapolationLimit:\r\n2.5E-12\r\n"),
         "extrapolationLimit 2.5E-12 on line 8 is not one of"},
        {edited("zero-limit.txt", limit, "extrapolationLimit:\r\n0\r\n"), "extrapolationLimit 0 on line 8"}};
    for (const auto& [path, refusal] : files) {
        // Cleared per file so each row must cause exactly one message.
        f.messenger.clear();
        readThroughPage(path);
        ASSERT_EQ(messages().size(), 1u) << path;
        EXPECT_TRUE(messages()[0].starts_with("Error in Data file operation: " + refusal)) << messages()[0];
        // After each refusal the frequency, data list, TJ, limit list and status line are still
        // those of the example read first.
        EXPECT_EQ(state().record.Frequency, 1e10);
        EXPECT_EQ(window.dataPage()->textBox()->toPlainText(), list);
        EXPECT_EQ(text(&bathtub(), "CRTJPSValue"), "42.88");
        EXPECT_EQ(control<QComboBox>(&bathtub(), "LowerExtrapLimitComboBox")->currentText(), "1.0e-12");
        EXPECT_EQ(message(), QString::fromStdString("Loaded measurement data from: " + kExample10G));
    }
}

TEST_F(WindowTest, AFileWithoutALowerLimitKeepsTheLogAxisAboveZero) {
    std::string log = readFile(kExample10G);
    // Removes the lowerBERLimit entry, so the record's lower limit reads as 0, and moves the
    // extrapolation limit to 1e-9.
    log.erase(log.find("lowerBERLimit:"), std::string("lowerBERLimit:\r\n1E-08\r\n").size());
    const std::string key = "extrapolationLimit:\r\n1E-12\r\n";
    log.replace(log.find(key), key.size(), "extrapolationLimit:\r\n1E-09\r\n");
    const std::string path = dir.file("no-lower.txt");
    writeFile(path, log);
    readThroughPage(path);
    EXPECT_EQ(state().record.setup.lowerBERLimit, 0);
    // With no lower limit to place the axis, the floor comes from the extrapolation limit: a
    // decade below 1e-9 is 1e-10, still above zero.
    EXPECT_DOUBLE_EQ(chart().yAxis->range().lower, 1e-10); // a decade below the limit
}

TEST_F(WindowTest, TheDataPageKeepsItsTextWhenTheBitPeriodIsIllegal) {
    readThroughPage(kExample10G);
    const QString before = window.dataPage()->textBox()->toPlainText();
    // A zero bit period is written into the state and shown, so UpdateData meets it.
    state().record.bitPeriodPS = 0;
    window.host().showForSetUp();
    window.dataPage()->UpdateData();
    EXPECT_EQ(messages(), std::vector<std::string>{"Found illegal bit period: 0"});
    EXPECT_EQ(window.dataPage()->textBox()->toPlainText(), before);
    // Initialize still empties the list, whatever the bit period.
    window.dataPage()->Initialize();
    EXPECT_TRUE(window.dataPage()->textBox()->toPlainText().isEmpty());
}

TEST_F(WindowTest, TheDataListRefusesEveryEditButStillSelectsAndCopies) {
    readThroughPage(kExample10G);
    RawDataTextBox* box = window.dataPage()->textBox();
    const QString before = box->toPlainText();
    // Six attempts to edit: a letter, Backspace, Paste, Return, a right-button press and a drop.
    // Each must be refused with its own message, and the drag enter causes none.
    QTest::keyClick(box, Qt::Key_A);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::mousePress(box->viewport(), Qt::RightButton);
    QMimeData mime;
    mime.setText("dropped");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box->viewport(), &drop);
    EXPECT_EQ(messages(), std::vector<std::string>(6, "Cannot edit the measurement data"));
    EXPECT_EQ(box->toPlainText(), before);

    f.messenger.clear();
    // Keys that do not edit, and Select All then Copy, pass without a message; the selection then
    // covers the whole text.
    QTest::keyClick(box, Qt::Key_CapsLock);
    QTest::keyClick(box, Qt::Key_F5);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(box->textCursor().selectedText().size(), before.size());
}

TEST_F(WindowTest, SaveToCsvWritesANewFileAndSaysSoOnlyWhenItWorked) {
    readThroughPage(kExample10G);
    const std::string csv = dir.file("data.csv");
    f.dialogs.fileAnswers.push_back(csv);
    click(window.dataPage(), "MeasSaveToCSVFileButton");
    // The proposed CSV name follows the same clock pattern as the log's, and the dialog is told it
    // saves a CSV file.
    EXPECT_EQ(f.dialogs.proposedNames.back(), "JitterMeasData12_8_9_5_7.csv");
    EXPECT_EQ(f.dialogs.savedKinds.back(), Dialogs::SavedFile::Csv);
    EXPECT_NE(readFile(csv).find("42.88"), std::string::npos);
    EXPECT_EQ(text(window.dataPage(), "MeasStatusLabel"),
              QString::fromStdString("saved measurement data to: " + csv));

    // The second save aims at the file just written; it is refused and the status label is cleared
    // instead of claiming a save.
    f.dialogs.fileAnswers.push_back(csv); // exists now
    click(window.dataPage(), "MeasSaveToCSVFileButton");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].starts_with("Error in save to CSV file operation: "));
    EXPECT_TRUE(text(window.dataPage(), "MeasStatusLabel").isEmpty());
}

TEST_F(WindowTest, EachHelpButtonAndF1OpensItsPageAndTheMenuTheContents) {
    click(window.setupPage(), "JitterSetupHelpButton");
    click(&bathtub(), "CRHelpButton");
    click(window.resultsPage(), "JitterResultsHelp");
    click(window.dataPage(), "MeasDataHelpButton");
    window.findChild<QAction*>("QuindleHelp")->trigger();
    // The four help buttons, in page order, and the Help menu's contents item, each open their own
    // help context; the menu's is 0.
    EXPECT_EQ(f.help.contexts, (std::vector<int>{109, 119, 129, 139, 0}));
    f.help.contexts.clear();
    // F1 on each tab in turn opens that page's context, the same as its button.
    for (int tab = 0; tab < 4; ++tab) {
        window.tabs()->setCurrentIndex(tab);
        window.findChild<QAction*>("PageHelp")->trigger();
    }
    EXPECT_EQ(f.help.contexts, (std::vector<int>{109, 119, 129, 139}));
    window.findChild<QAction*>("AboutQuindle")->trigger();
    EXPECT_EQ(f.dialogs.aboutBoxes, 1);
}

// The buttons' actions from the keyboard: a File menu, F5 to run and Esc to stop, F1 for the page's help.
TEST_F(WindowTest, TheMenusGiveEveryActionItsKeys) {
    // Expected shortcuts: the standard Open, Save, Print, Quit and HelpContents sequences, and F5
    // and Esc for Run and Stop.
    const std::pair<const char*, QKeySequence> keys[] = {{"ReadFromFileAction", QKeySequence::Open},
                                                         {"LogToFileAction", QKeySequence::Save},
                                                         {"PrintAction", QKeySequence::Print},
                                                         {"QuitAction", QKeySequence::Quit},
                                                         {"RunAction", Qt::Key_F5},
                                                         {"StopAction", Qt::Key_Escape},
                                                         {"PageHelp", QKeySequence::HelpContents}};
    for (const auto& [name, key] : keys)
        EXPECT_EQ(control<QAction>(&window, name)->shortcut(), key) << name;
    const auto trigger = [this](const char* name) { control<QAction>(&window, name)->trigger(); };
    f.dialogs.fileAnswers.push_back(kExample10G);
    trigger("ReadFromFileAction");
    EXPECT_EQ(text(&bathtub(), "CRTJPSValue"), "42.88");
    f.dialogs.fileAnswers.push_back(dir.file("keys.txt"));
    trigger("LogToFileAction");
    EXPECT_NE(readFile(dir.file("keys.txt")).find("Left Edge:"), std::string::npos);

    // Esc stops only a run that goes; Log To File waits for its end.
    EXPECT_FALSE(control<QAction>(&window, "StopAction")->isEnabled());
    state().connection.bertConnectionType = "QX460-GPIB";
    trigger("RunAction");
    EXPECT_TRUE(f.runTimer.armed);
    EXPECT_FALSE(control<QAction>(&window, "LogToFileAction")->isEnabled());
    EXPECT_TRUE(control<QAction>(&window, "StopAction")->isEnabled());
    // Stop asks the run to stop and disables itself at once, before the run has ended.
    trigger("StopAction");
    EXPECT_TRUE(window.host().sessionForSetUp().runControl().stopRequested());
    EXPECT_FALSE(control<QAction>(&window, "StopAction")->isEnabled());
}

TEST(HelpWindowTest, EveryContextHasItsOwnPageAndEveryLinkLeadsToAPage) {
    HelpWindow help;
    QStringList titles;
    // Context 0 and the four page contexts must each load a non-empty page, and the five titles
    // must all differ.
    for (int context : {0, 109, 119, 129, 139}) {
        help.showHelp(context);
        ASSERT_FALSE(help.browser()->document()->isEmpty()) << context;
        titles << help.browser()->documentTitle();
    }
    titles.removeDuplicates();
    EXPECT_EQ(titles.size(), 5);
    // Every help page's links are checked: external http links and anchors within the page are
    // skipped.
    for (const char* page : {"index", "setup", "bathtub", "results", "data", "jitter", "simulated-bench"}) {
        help.browser()->setSource(QUrl(QStringLiteral("qrc:/help/%1.html").arg(QLatin1String(page))));
        const QString html = help.browser()->toHtml();
        for (qsizetype at = html.indexOf(QLatin1String("href=\"")); at >= 0;
             at = html.indexOf(QLatin1String("href=\""), at + 1)) {
            // Six is the length of href=", so the target runs from there to the next quote.
            const QString target = html.mid(at + 6, html.indexOf(QLatin1Char('"'), at + 6) - at - 6);
            if (target.startsWith(QLatin1String("http")) || target.startsWith(QLatin1Char('#')))
                continue;
            // A link's fragment is cut off before checking that its file is among the help
            // resources.
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + file))
                << page << " links to " << target.toStdString();
        }
    }
}

TEST(HelpAboutTest, ShowsTitleVersionAndClosesOnOk) {
    HelpAbout about;
    EXPECT_EQ(about.windowTitle(), "About Quindle");
    EXPECT_EQ(about.findChild<QLabel*>("lblTitle")->text(), "Corvane Technologies BER Quindle");
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "Version:  A.01.04");
    // The description spans four lines, so it holds exactly three line breaks.
    EXPECT_EQ(about.findChild<QLabel*>("lblDescription")->text().count(QLatin1Char('\n')), 3);
    about.show();
    // OK closes the box and accepts it.
    about.findChild<QPushButton*>("cmdOK")->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(ShellOptionsTest, ReadsTheBusTheBenchAndOneLogFile) {
    // Without options, the bus is the simulated one and no log file is opened.
    const ShellOptions plain = parseShellOptions({"quindle"});
    EXPECT_EQ(plain.bus, "sim");
    EXPECT_TRUE(plain.logFile.empty());
    const ShellOptions all =
        parseShellOptions({"quindle", "--bus", "visa=lib.so", "--bench=b.txt", "log.txt"});
    EXPECT_EQ(all.bus, "visa=lib.so");
    EXPECT_EQ(all.benchFile, "b.txt");
    EXPECT_EQ(all.logFile, "log.txt");
    EXPECT_TRUE(all.error.empty());
    EXPECT_EQ(parseShellOptions({"quindle", "--bus"}).error, "--bus needs a value");
    EXPECT_EQ(parseShellOptions({"quindle", "--colour"}).error, "unknown option --colour");
    // Qt's own options are Qt's, with their values.
    const ShellOptions qts = parseShellOptions(
        {"quindle", "-platform", "offscreen", "-reverse", "-style=fusion", "log.txt", "-qwindowtitle", "t"});
    EXPECT_EQ(qts.logFile, "log.txt");
    EXPECT_TRUE(qts.error.empty()) << qts.error;
    // After "--", an argument starting with "-" is a log file name.
    EXPECT_EQ(parseShellOptions({"quindle", "--", "-odd.txt"}).logFile, "-odd.txt");
    EXPECT_EQ(parseShellOptions({"quindle", "a.txt", "b.txt"}).error, "only one LOGFILE can be opened");
    EXPECT_EQ(parseShellOptions({"quindle", "a.txt", "--overlay", "b.txt"}).overlayFile, "b.txt");
    // An overlay needs a log file to go with it.
    EXPECT_EQ(parseShellOptions({"quindle", "--overlay=b.txt"}).error, "--overlay goes with a LOGFILE");
}

// The help, the version and a usage error need no display: they are answered before the window starts.
TEST(ShellOptionsTest, HelpVersionAndUsageErrorsNeedNoDisplay) {
    // What the program says first: on standard output when it ends well, on standard error otherwise.
    const struct {
        // The arguments passed on the command line, separated by spaces and unquoted.
        const char* args;
        // The exit status expected: 0 for help and version, 2 for a usage error.
        int status;
        // The start of what the program must print first, on standard output when the status is 0
        // and on standard error otherwise.
        const char* says;
    } cases[] = {{"--help", 0, "usage: quindle"},
                 {"--version", 0, "Quindle A.01.04\n"},
                 {"-platform offscreen -style=fusion --version", 0, "Quindle A.01.04\n"},
                 {"--colour", 2, "quindle: unknown option --colour\nusage: quindle"},
                 {"-v", 2, "quindle: unknown option -v\n"},
                 {"a.txt b.txt", 2, "quindle: only one LOGFILE can be opened\n"},
                 {"a.txt --bus", 2, "quindle: --bus needs a value\n"},
                 {"--bus usb", 2, "quindle: "},
                 {"--bench /no/such/bench.txt", 2, "quindle: "}};
    TempDir dir;
    for (const auto& c : cases) {
        // Runs the built program with no display in its environment and the xcb platform; a case
        // that started the window could not connect and would fail, so each case must be answered
        // before that.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                                    std::string(QUINDLE_GUI) + " " + c.args + " >" + dir.file("out") + " 2>" +
                                    dir.file("err");
        const int raw = std::system(command.c_str());
        // A run ended by a signal is taken as status -1, so it cannot match any expected status.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.args << readFile(dir.file("err"));
        // The file checked follows the expected status: standard output for 0, standard error
        // otherwise.
        const std::string said = readFile(dir.file(c.status == 0 ? "out" : "err"));
        EXPECT_TRUE(said.starts_with(c.says)) << c.args << ": " << said;
    }
}

} // namespace
