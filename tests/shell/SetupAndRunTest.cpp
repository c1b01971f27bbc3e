// SPDX-License-Identifier: MIT
// The setup page, the connection dialog, and whole measurements run from the window on the simulated
// bench in virtual time: stopped, closed, re-limited and failing part way.
#include "BathtubChart.h"
#include "BenchConfig.h"
#include "BenchServer.h"
#include "BertConnectionDialog.h"
#include "ChartResultControl.h"
#include "EyeModel.h"
#include "HostedInstrument.h"
#include "IntervalText.h"
#include "JitterSetupControl.h"
#include "MainWindow.h"
#include "MeasDataControl.h"
#include "NumberFormat.h"
#include "QtServices.h"
#include "ResultStore.h"
#include "ResultsWindow.h"
#include "RunStatusLine.h"
#include "Sha256.h"
#include "ShellFakes.h"
#include "ShellOptions.h"
#include "ShellSettings.h"
#include "SimulatedBench.h"
#include "StatisticalResultsControl.h"
#include "TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

class SetupAndRunTest : public ::testing::Test {
protected:
    template <typename T = QWidget> T* control(QWidget* page, const char* name) {
        T* found = page->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            ADD_FAILURE() << "no control " << name;
        return found;
    }
    JitterSetupControl* setup() { return window.setupPage(); }
    ChartResultControl* bathtub() { return window.bathtubPage(); }
    QComboBox* list(const char* name) { return control<QComboBox>(setup(), name); }
    QString shown(const char* name) { return list(name)->currentText(); }
    QString label(QWidget* page, const char* name) { return control<QLabel>(page, name)->text(); }
    void click(QWidget* page, const char* name) { control<QPushButton>(page, name)->click(); }
    std::vector<std::string> messages() { return f.messenger.texts(); }
    // What a run started now would take from the page.
    RunSetup read() { return setup()->ReadSetup(); }
    SetupParameters setupParameters() { return read().setup; }

    // "BERT Connection", with the dialog answered as `f.dialogs.connection` says.
    void connectInstrument() { click(setup(), "BERTConnectionButton"); }
    // Run, then the arming second passes: the whole run happens inside, in virtual time.
    void run() {
        click(bathtub(), "Run1");
        ASSERT_TRUE(f.runTimer.armed);
        f.runTimer.fire();
    }
    // Calls `act` once, when the bathtub page has raised DataReady `points` times in a run.
    void afterPoints(int points, std::function<void()> act) {
        QObject::connect(bathtub(), &ChartResultControl::DataReady, bathtub(),
                         [this, points, act = std::move(act), count = 0]() mutable {
                             if (window.host().shown().runState == RunState::Running && ++count == points)
                                 act();
                         });
    }

    ShellFixtureServices f;
    MainWindow window{f.services};
    InLockstep lockstep{window};
    ProgramState& state() { return window.host().sessionForSetUp().stateForSetUp(); }
    TempDir dir;
};

TEST_F(SetupAndRunTest, StartsWithTheDefaultListsAndReadsThemIntoTheRecord) {
    const std::vector<std::pair<const char*, QString>> defaults = {{"UpperLimitComboBox", "1.0e-3"},
                                                                   {"LowerLimitComboBox", "1.0e-8"},
                                                                   {"LowerExtrapLimitComboBox", "1.0e-12"},
                                                                   {"ErrorsPerComboBox", "10"},
                                                                   {"MaxAccumTimeComboBox", "10"},
                                                                   {"MinPointsPerComboBox", "4"},
                                                                   {"StepSizeComboBox", "1"}};
    for (const auto& [name, entry] : defaults)
        EXPECT_EQ(shown(name), entry) << name;
    EXPECT_EQ(list("UpperLimitComboBox")->count(), 4);
    EXPECT_TRUE(control<QCheckBox>(setup(), "AutoAlignCheckBox")->isChecked());
    EXPECT_FALSE(control<QLineEdit>(setup(), "LeftStartTextBox")->isEnabled());
    EXPECT_EQ(control<QLineEdit>(setup(), "BertConnectionSetupTextBox")->text(), "None");

    const SetupParameters s = setupParameters();
    EXPECT_EQ(s.upperBERLimit, 1e-3);
    EXPECT_EQ(s.lowerBERLimit, 1e-8);
    EXPECT_EQ(s.extrapolationLimit, 1e-12);
    EXPECT_EQ(s.errorsPerPoint, 10);
    EXPECT_EQ(s.maxAccumTimeSec, 10);
    EXPECT_EQ(s.minPointsPerEdge, 4);
    EXPECT_EQ(s.stepSizePS, 1);
    // Reading the page changes nothing: the record takes the setup only when a run starts.
    EXPECT_EQ(state().record.setup.lowerBERLimit, 0);
}

// A run starts from what the boxes show: typed start delays only with auto align off, and text that is
// not a number there leaves no edges at all.
TEST_F(SetupAndRunTest, TypedStartDelaysCountOnlyWithAutoAlignOffAndOnlyAsNumbers) {
    auto* left = control<QLineEdit>(setup(), "LeftStartTextBox");
    control<QLineEdit>(setup(), "RightStartTextBox")->setText("30");
    left->setText("35"); // auto align on: ignored
    EXPECT_FALSE(read().setup.manualStartEdges);
    EXPECT_EQ(read().leftStartPS, 0);
    control<QCheckBox>(setup(), "AutoAlignCheckBox")->click();
    EXPECT_TRUE(left->isEnabled());
    left->clear();
    QTest::keyClicks(left, "-30");
    EXPECT_TRUE(read().setup.manualStartEdges);
    EXPECT_EQ(read().leftStartPS, -30);
    EXPECT_EQ(read().rightStartPS, 30);
    left->setText("abc");
    EXPECT_EQ(read().leftStartPS, 0);
    EXPECT_EQ(read().rightStartPS, 0);
    control<QCheckBox>(setup(), "AutoAlignCheckBox")->click();
    EXPECT_FALSE(read().setup.manualStartEdges);
    EXPECT_FALSE(left->isEnabled());
}

// A number typed outside a box's range is taken as the nearest the run allows, never as something far
// from it: a run time of 5 s is 10 s, not the default half hour; a target below the finest is the finest.
TEST_F(SetupAndRunTest, ATargetOrRunTimeTypedOutOfRangeTakesTheNearestAllowed) {
    auto* target = control<QLineEdit>(setup(), "TargetTJTextBox");
    auto* time = control<QLineEdit>(setup(), "MaxTimeTextBox");
    EXPECT_EQ(setupParameters().targetTJPS, 0); // empty: the scan alone
    time->clear();
    QTest::keyClicks(time, "5");
    QTest::keyClicks(target, "0.005");
    EXPECT_EQ(setupParameters().maxTimeSec, kMaxTimeRange.low);
    EXPECT_EQ(setupParameters().targetTJPS, kTargetTJRange.low);
    for (const char* none : {"abc", "0"}) {
        target->setText(none);
        EXPECT_EQ(setupParameters().targetTJPS, 0) << none;
    }
}

TEST_F(SetupAndRunTest, TheSetupTabShowsStartDelaysRoundedHalvesToEven) {
    state().record.leftStartPS = 12.5;
    state().record.rightStartPS = 13.5;
    window.host().showForSetUp();
    control<QCheckBox>(setup(), "AutoAlignCheckBox")->click(); // manual: the rounded values go back
    window.tabs()->setCurrentIndex(MainWindow::kBathtubTab);
    window.tabs()->setCurrentIndex(MainWindow::kSetupTab);
    EXPECT_EQ(control<QLineEdit>(setup(), "LeftStartTextBox")->text(), "12");
    EXPECT_EQ(control<QLineEdit>(setup(), "RightStartTextBox")->text(), "14");
    EXPECT_EQ(read().leftStartPS, 12);
    // A value no run could use, from a file, still shows without a failing conversion.
    state().record.leftStartPS = 1e300;
    window.host().showForSetUp();
    setup()->showSetupBertConnection();
    EXPECT_EQ(control<QLineEdit>(setup(), "LeftStartTextBox")->text(), "1E+300");
}

TEST_F(SetupAndRunTest, BackToBackModeChangesTheRangeDefaultsByInstrumentAndResetKeepsItsList) {
    list("MaxAccumTimeComboBox")->setCurrentIndex(0);
    list("LowerExtrapLimitComboBox")->setCurrentIndex(6);
    auto* backToBack = control<QCheckBox>(setup(), "BackToBackModeCheckBox");
    // Which list moves where is SetupLists' (tests/run); the page fills and moves them.
    state().connection.bertConnectionType = "QX460-GPIB";
    window.host().showForSetUp();
    backToBack->setChecked(true);
    EXPECT_TRUE(setupParameters().backToBackMode);
    EXPECT_EQ(list("UpperLimitComboBox")->count(), 6);
    EXPECT_EQ(shown("UpperLimitComboBox"), "1.0e-3");
    EXPECT_EQ(shown("LowerLimitComboBox"), "1.0e-11");
    EXPECT_EQ(shown("MinPointsPerComboBox"), "2");
    EXPECT_EQ(shown("MaxAccumTimeComboBox"), "1"); // not the mode's to change
    EXPECT_EQ(shown("LowerExtrapLimitComboBox"), "1.0e-9");
    backToBack->setChecked(false);
    EXPECT_EQ(list("UpperLimitComboBox")->count(), 4);
    EXPECT_EQ(shown("LowerLimitComboBox"), "1.0e-8");
    state().connection.bertConnectionType = "QX318-GPIB";
    backToBack->setChecked(true);
    control<QCheckBox>(setup(), "AutoAlignCheckBox")->click();
    control<QLineEdit>(setup(), "LeftStartTextBox")->setText("-40");
    click(setup(), "ResetButton");
    EXPECT_EQ(list("UpperLimitComboBox")->count(), 6);
    EXPECT_EQ(shown("UpperLimitComboBox"), "1.0e-3");
    EXPECT_EQ(shown("LowerLimitComboBox"), "1.0e-8");
    EXPECT_EQ(shown("MinPointsPerComboBox"), "4");
    EXPECT_EQ(shown("MaxAccumTimeComboBox"), "10");
    EXPECT_EQ(shown("LowerExtrapLimitComboBox"), "1.0e-12");
    EXPECT_EQ(setupParameters().extrapolationLimit, 1e-12);
    EXPECT_EQ(control<QComboBox>(bathtub(), "LowerExtrapLimitComboBox")->currentText(), "1.0e-12");
    EXPECT_TRUE(control<QCheckBox>(setup(), "AutoAlignCheckBox")->isChecked());
    EXPECT_FALSE(setupParameters().manualStartEdges);
    EXPECT_EQ(control<QLineEdit>(setup(), "LeftStartTextBox")->text(), "0");
    EXPECT_TRUE(backToBack->isChecked());
}

// The whole address is checked before anything is torn down: a typo keeps the dialog open and the
// connection in use. The check itself is GpibAddressCheck's (tests/instruments).
TEST_F(SetupAndRunTest, TheDialogChecksTheAddressAndKeepsItselfOpenOnlyForAWrongOne) {
    struct Case {
        QString address;
        std::string message; // the start of the one message, or none
        bool closes;
        int16_t gpibAddress;
        QString resource = {}; // typed in place of the address
    };
    const std::vector<Case> cases = {
        {"31", "Illegal GPIB address: 31", false, -1},
        {"abc", "Must enter a number for GPIB address", false, -1},
        {"7.5", "", true, 8}, // nothing answers there: the driver says so
        {"17", "", true, 17},
        {"31", "Illegal resource: resource TCPIP0::h::x::SOCKET: port 'x'", false, -1,
         "TCPIP0::h::x::SOCKET"},
        {"31", "", true, 17, "GPIB0::17::INSTR"},
    };
    ConnectionState& c = state().connection;
    for (const Case& k : cases) {
        f.messenger.clear();
        c.gpibAddress = -1;
        c.bertConnectionType = "QX318-GPIB";
        BertConnectionDialog dialog(window.host(), f.messenger);
        EXPECT_EQ(c.bertConnectionType, "QX318-GPIB"); // opening it changes nothing
        dialog.show();
        dialog.addressBox()->setText(k.address);
        dialog.resourceBox()->setText(k.resource);
        dialog.connectClicked();
        EXPECT_EQ(dialog.isVisible(), !k.closes) << k.address.toStdString();
        EXPECT_EQ(c.gpibAddress, k.gpibAddress) << k.address.toStdString();
        if (!k.message.empty()) {
            ASSERT_EQ(messages().size(), 1u) << k.address.toStdString();
            EXPECT_TRUE(messages()[0].starts_with(k.message)) << messages()[0];
        }
        EXPECT_EQ(c.bertConnectionType, k.gpibAddress == 17 ? "QX460-GPIB"
                                        : k.closes          ? "None"
                                                            : "QX318-GPIB")
            << k.address.toStdString();
    }
}

// The dialog reaches an instrument on a LAN by its resource string, which "Find..." fills in with the
// instrument a driver takes: here the bench served on a socket.
TEST_F(SetupAndRunTest, TheDialogFindsAndConnectsALanInstrumentByItsResource) {
    SimulatedBench served;
    placeDefaultBench(served);
    BenchServer server(served, 0, 0);
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serve([&] { return stop.load(); }); });
    const std::string resource = server.instruments().front().resource();
    BertConnectionDialog dialog(window.host(), f.messenger, nullptr, [&] {
        return std::vector<DiscoveredInstrument>{
            {"TCPIP0::10.0.0.9::inst0::INSTR", "ACME,SCOPE"},
            {resource, SimulatedInstrument::defaultIdentity(SimulatedModel::QX460)}};
    });
    dialog.connectionBox()->setCurrentText("QX318-GPIB");
    control<QPushButton>(&dialog, "FindButton")->click();
    EXPECT_EQ(dialog.resourceBox()->text().toStdString(), resource);
    EXPECT_EQ(dialog.connectionBox()->currentText(), "QX460-GPIB");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(
        messages()[0].starts_with("Found:\r\nTCPIP0::10.0.0.9::inst0::INSTR  ACME,SCOPE  no driver\r\n"))
        << messages()[0];
    f.messenger.clear();
    dialog.connectClicked();
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(state().connection.bertConnectionType, "QX460-GPIB");
    EXPECT_EQ(state().connection.resource, resource);
    window.host().send([](MeasurementSession& s) { s.connect("None", 17); });
    stop = true;
    serving.join();
}

TEST_F(SetupAndRunTest, ConnectingAWrongModelSaysSoAndAReconnectClosesTheOldSessionFirst) {
    f.dialogs.connection = ScriptedDialogs::Connection{"17", "QX318-GPIB", {}}; // a QX460 answers there
    connectInstrument();
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0],
              "Invalid Device ID: Corvane Technologies, QX460,SN46000117,FW1.8\r\nA QX318 gives an "
              "identification from CORVANE TECHNOLOGIES or KESTREL-DYNAMIX that names the QX773 "
              "error detector.");
    EXPECT_EQ(control<QLineEdit>(setup(), "BertConnectionSetupTextBox")->text(), "None");

    f.dialogs.connection = ScriptedDialogs::Connection{};
    connectInstrument();
    const int sessions = f.bus.bench()->openSessions();
    connectInstrument();
    EXPECT_EQ(control<QLineEdit>(setup(), "BertConnectionSetupTextBox")->text(), "QX460-GPIB");
    EXPECT_EQ(f.bus.bench()->openSessions(), sessions); // the old driver's sessions were closed
    EXPECT_NE(state().connection.driver, nullptr);

    f.dialogs.connection.reset(); // Cancel: the connection in use stays
    connectInstrument();
    EXPECT_EQ(control<QLineEdit>(setup(), "BertConnectionSetupTextBox")->text(), "QX460-GPIB");
    EXPECT_EQ(f.bus.bench()->openSessions(), sessions);

    // The QX316 is offered too.
    f.dialogs.connection = ScriptedDialogs::Connection{"19", "QX316-GPIB", {}};
    connectInstrument();
    EXPECT_EQ(control<QLineEdit>(setup(), "BertConnectionSetupTextBox")->text(), "QX316-GPIB");
}

// The figures of `quindle-cli measure` on the default bench, as its JSON gives them.
double cliTotalJitterPS(const std::string& folder) {
    const std::string command = std::string(QUINDLE_CLI) + " measure --model QX460 --address 17 --log " +
                                folder + "/cli.txt --json 2>/dev/null";
    std::string json;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            json.append(buffer, n);
        ::pclose(pipe);
    }
    const std::string key = "\"totalJitterPS\":";
    const size_t at = json.find(key);
    if (at == std::string::npos)
        return -1;
    return std::strtod(json.c_str() + at + key.size(), nullptr);
}

TEST_F(SetupAndRunTest, AWholeRunFromTheWindowAgreesWithTheCommandLine) {
    connectInstrument();
    window.tabs()->setCurrentIndex(MainWindow::kBathtubTab);
    int dataReady = 0;
    QStringList timeLeft; // what the status row said of the time left, at each point
    QObject::connect(bathtub(), &ChartResultControl::DataReady,
                     [&] { ++dataReady, timeLeft << label(bathtub(), "RunTimeLeftLabel"); });
    click(bathtub(), "Run1");
    // Armed: the page shows its running state before the instrument is touched.
    EXPECT_FALSE(control<QPushButton>(bathtub(), "Run1")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(bathtub(), "ReadFileButton")->isEnabled());
    EXPECT_FALSE(control<QComboBox>(bathtub(), "LowerExtrapLimitComboBox")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(setup(), "BERTConnectionButton")->isEnabled());
    auto* saveCsv = control<QPushButton>(window.dataPage(), "MeasSaveToCSVFileButton");
    EXPECT_FALSE(saveCsv->isEnabled());
    auto* log = control<QPushButton>(bathtub(), "LogButton");
    EXPECT_EQ(log->text(), "Stop");
    EXPECT_TRUE(log->font().bold());
    f.runTimer.fire();

    const MeasurementRecord& r = state().record;
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_GE(r.leftPointCount, 4);
    EXPECT_GE(r.rightPointCount, 4);
    EXPECT_EQ(dataReady, r.leftPointCount + r.rightPointCount + 1); // one per point, one at the end
    EXPECT_EQ(log->text(), "Log To File");
    EXPECT_FALSE(log->font().bold());
    EXPECT_TRUE(control<QPushButton>(bathtub(), "Run1")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(setup(), "BERTConnectionButton")->isEnabled());
    EXPECT_TRUE(saveCsv->isEnabled());
    EXPECT_EQ(control<QLineEdit>(bathtub(), "MessageTextBox")->text(), "done with measurements");
    // The run took its setup from the setup page's lists as it started.
    EXPECT_EQ(r.setup.lowerBERLimit, 1e-8);
    EXPECT_EQ(label(bathtub(), "CRLowerLimitValue"), "1.00E-08");
    // The estimate counted down beside the status while the run lasted, and went with it.
    ASSERT_GE(timeLeft.size(), 3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^about 0:[0-5][0-9] left$")).match(timeLeft[1]).hasMatch())
        << timeLeft[1].toStdString();
    EXPECT_GT(timeLeft[1], timeLeft[timeLeft.size() - 2]);
    EXPECT_TRUE(label(bathtub(), "RunTimeLeftLabel").isEmpty());
    EXPECT_FALSE(bathtub()->findChild<QTimer*>("RunTimeLeftTicker")->isActive());
    EXPECT_EQ(bathtub()->chart()->seriesGraph(BathtubChartModel::Left)->dataCount(), r.leftPointCount);
    EXPECT_EQ(window.dataPage()->textBox()->toPlainText().count(QLatin1String(" ps ")),
              r.leftPointCount + r.rightPointCount);
    EXPECT_EQ(label(window.resultsPage(), "SRNumPointsRightValue"), QString::number(r.rightPointCount));
    EXPECT_FALSE(label(window.resultsPage(), "SRElapsedTimeValue").isEmpty());
    EXPECT_DOUBLE_EQ(state().fit.totalJitterPS, cliTotalJitterPS(dir.file("")));
    // A run knows its error counts: intervals beside the figures, and nothing to qualify them.
    ASSERT_TRUE(state().intervals.available) << state().intervals.reason;
    EXPECT_FALSE(state().intervals.conservative);
    EXPECT_EQ(label(bathtub(), "CRTJPSInterval"),
              QString::fromStdString(intervalText(state().intervals.totalJitterPS)));
    EXPECT_EQ(label(window.resultsPage(), "SREyeOpeningIntervalValue"),
              QString::fromStdString(intervalText(state().intervals.eyeOpeningPS)));
    EXPECT_TRUE(label(bathtub(), "CRIntervalNote").isEmpty());
    EXPECT_EQ(label(bathtub(), "CRTJPSValue"),
              QString::fromStdString(formatGrouped(state().fit.totalJitterPS, 2)));
}

// A tester known only by its description, read with "Model File...", measures from the window: its TJ
// within the bench's accuracy of the eye's true TJ.
TEST_F(SetupAndRunTest, ADescribedTesterChosenByItsModelFileMeasuresTheTrueEye) {
    const std::string e40 = std::string(QUINDLE_EXAMPLES_DIR) + "/models/tarn-e40.toml";
    placeBenchText(*f.bus.bench(), "20 described:" + e40 + " rate=10.3125e9 rj=1.5 dj=12 center=48\n");
    f.dialogs.connection = {QStringLiteral("20"), QStringLiteral("E40 (tarn-e40.toml)"), e40};
    connectInstrument();
    EXPECT_EQ(control<QLineEdit>(setup(), "BertConnectionSetupTextBox")->text(), "E40 (tarn-e40.toml)");
    EXPECT_EQ(lastSetup(f.settings)->modelFile, e40); // to be read again by Restore Last Setup
    run();
    EXPECT_TRUE(messages().empty()) << messages().front();
    const EyeModel eye({10.3125e9, 1.5, 12, 48, 0.5});
    const double trueTJ = eye.bitPeriodPS() - 2 * eye.halfWidthAt(1e-12);
    EXPECT_NEAR(state().fit.totalJitterPS, trueTJ, 0.02 * trueTJ);
}

// The log a report names: the one read or written last; a run's new points are in none until logged.
TEST_F(SetupAndRunTest, TheReportsLogFileIsTheLastReadOrWrittenAndARunForgetsIt) {
    const std::string example = QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt";
    bathtub()->readLogFile(example);
    EXPECT_EQ(window.host().sessionForSetUp().logFile(), example);
    connectInstrument();
    run();
    EXPECT_EQ(window.host().sessionForSetUp().logFile(), "");
    f.dialogs.fileAnswers.push_back(dir.file("run.txt"));
    click(bathtub(), "LogButton");
    EXPECT_EQ(window.host().sessionForSetUp().logFile(), dir.file("run.txt"));
}

// With a results store named on the setup page, a run logged goes into it once, with its readings,
// figures, labels and instrument, which the Results window details; logging it again adds nothing.
TEST_F(SetupAndRunTest, LoggingARunRecordsItOnceInTheResultsStore) {
    auto* store = control<QLineEdit>(setup(), "ResultsStoreEdit");
    store->setText(QString::fromStdString(dir.file("r.db")));
    emit store->editingFinished();
    control<QLineEdit>(setup(), "RunLabelDUTTextBox")->setText(QStringLiteral("board 7"));
    control<QLineEdit>(setup(), "RunLabelLaneTextBox")->setText(QStringLiteral(" 3 "));
    connectInstrument();
    run();
    control<QLineEdit>(setup(), "RunLabelLaneTextBox")->setText(QStringLiteral("4")); // for the next run
    for (const char* name : {"a.txt", "b.txt"}) {
        f.dialogs.fileAnswers.push_back(dir.file(name));
        click(bathtub(), "LogButton");
    }
    const std::vector<StoredMeasurement> rows = openResultStore(dir.file("r.db"))->list({});
    ASSERT_EQ(rows.size(), 1u) << testing::PrintToString(messages());
    const std::optional<StoredMeasurement> m = openResultStore(dir.file("r.db"))->find(rows[0].id);
    EXPECT_EQ(m->logPath, dir.file("a.txt"));
    EXPECT_EQ(static_cast<int>(m->readings.size()), window.host().sessionForSetUp().readingsTaken());
    EXPECT_EQ(m->status, StoredStatus::Done);
    EXPECT_EQ(m->figures.at("totalJitterPS"), state().fit.totalJitterPS);
    EXPECT_EQ(m->labels, (std::map<std::string, std::string>{{"dut", "board 7"}, {"lane", "3"}}));
    EXPECT_EQ(m->model, "QX460");

    window.showResults();
    EXPECT_TRUE(window.resultsWindow()->detailsText().isEmpty());
    control<QTableWidget>(window.resultsWindow(), "ResultsTable")->selectRow(0);
    const QString details = window.resultsWindow()->detailsText();
    for (const char* line :
         {"Instrument: QX460", "Connection: GPIB address 17", "Labels: dut=board 7, lane=3", "Status: done"})
        EXPECT_TRUE(details.contains(QString::fromUtf8(line))) << details.toStdString();
    EXPECT_TRUE(details.contains(QString::fromStdString("Log file: " + dir.file("a.txt"))));
}

// The Results window lists the store under a label filter and opens a measurement from its own log while
// that is unchanged, from the stored text once it is gone.
TEST_F(SetupAndRunTest, TheResultsWindowFiltersByLabelAndOpensTheStoredLog) {
    const std::string example = readFile(QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt");
    const std::unique_ptr<ResultStore> store = openResultStore(dir.file("r.db"));
    for (const char* lane : {"0", "1"}) {
        StoredMeasurement m;
        m.labels = {{"lane", lane}};
        // Measured and stored with the exact fit: opened, it shows that fit's figures.
        m.fit = "exact Gaussian fit, assumed transition density 0.3";
        m.reportJson = R"({"fit": {"method": "exact", "transitionDensity": 0.3}})";
        m.logPath = dir.file(std::string("lane") + lane + ".txt");
        writeFile(m.logPath, example);
        m.logText = example;
        m.logSha256 = sha256Hex(example);
        m.figures = {{"totalJitterPS", 42.5}};
        store->add(m);
    }
    window.setResultsStore(dir.file("r.db"));
    window.showResults();
    ResultsWindow* results = window.resultsWindow();
    auto* table = control<QTableWidget>(results, "ResultsTable");
    EXPECT_EQ(table->rowCount(), 2);
    control<QLineEdit>(results, "ResultsFilterEdit")->setText(QStringLiteral("lane=1"));
    click(results, "ResultsFilterButton");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("lane=1"));
    EXPECT_EQ(table->item(0, 4)->text(),
              QStringLiteral("exact Gaussian fit, assumed transition density 0.3"));
    EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("42.50"));
    table->selectRow(0);
    click(results, "ResultsOpenButton");
    EXPECT_EQ(window.host().sessionForSetUp().logFile(), dir.file("lane1.txt"));
    EXPECT_EQ(window.host().sessionForSetUp().state().fitMethod, fitMethodNamed("exact", 0.3));
    EXPECT_EQ(label(bathtub(), "CRFitMethodValue"), "exact Gaussian fit, assumed transition density 0.3");
    EXPECT_TRUE(control<QRadioButton>(setup(), "ExactFitCheckBox")->isChecked());
    EXPECT_EQ(control<QLineEdit>(setup(), "TransitionDensityTextBox")->text(), "0.3");
    std::filesystem::remove(dir.file("lane1.txt"));
    click(results, "ResultsOpenButton");
    EXPECT_NE(window.host().sessionForSetUp().logFile(), dir.file("lane1.txt"));
    EXPECT_EQ(readFile(window.host().sessionForSetUp().logFile()), example);
    std::filesystem::remove(window.host().sessionForSetUp().logFile());
    control<QLineEdit>(results, "ResultsFilterEdit")->setText(QStringLiteral("lane"));
    click(results, "ResultsFilterButton");
    EXPECT_EQ(messages().back(), "Error in listing the results: 'lane' is not LABEL=VALUE");
}

// A run measured elsewhere grows in the shown window by itself: its readings are drawn, its row stays
// selected, and a window that cannot read the store now says so on itself, not in a message box.
TEST_F(SetupAndRunTest, TheResultsWindowFollowsARunningRun) {
    const std::unique_ptr<ResultStore> store = openResultStore(dir.file("r.db"));
    store->add(StoredMeasurement{});
    StoredMeasurement head;
    head.labels = {{"lane", "3"}};
    const RunHold hold = store->startRun(head, "bench2:77", 60);
    const auto reading = [](const char* edge, int index, const char* verdict) {
        return StoredReading{edge, index, 10.0 * index, 1e-6, "delta", verdict, 0.5, 10.0, 1e7};
    };
    store->renewLease(hold, 60, 30, {reading("left", 0, "accepted"), reading("left", 1, "rejected")});
    window.setResultsStore(dir.file("r.db"));
    window.showResults();
    ResultsWindow* results = window.resultsWindow();
    auto* table = control<QTableWidget>(results, "ResultsTable");
    auto* timer = results->findChild<QTimer*>("ResultsRefreshTimer");
    EXPECT_TRUE(timer->isActive());
    ASSERT_EQ(table->rowCount(), 2);
    table->selectRow(1);
    auto* plot = results->findChild<QCustomPlot*>("ResultsReadingsPlot");
    const auto points = [plot] {
        return std::vector<int>{plot->graph(0)->dataCount(), plot->graph(1)->dataCount(),
                                plot->graph(2)->dataCount()};
    };
    EXPECT_EQ(points(), (std::vector<int>{1, 0, 1}));
    store->renewLease(hold, 60, 20, {reading("right", 0, "accepted"), reading("right", 1, "accepted")});
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(points(), (std::vector<int>{1, 2, 1}));
    const QString details = results->detailsText();
    for (const char* line : {"Status: running", "Worker: bench2:77", "Readings so far: 4", "Time left: "})
        EXPECT_TRUE(details.contains(QString::fromUtf8(line))) << details.toStdString();
    const size_t shown = messages().size();
    std::filesystem::remove(dir.file("r.db"));
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(messages().size(), shown);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_TRUE(label(results, "ResultsStoreLabel").startsWith("Could not list the results again: "));
    results->close();
    EXPECT_FALSE(timer->isActive());
}

// Between points the time left counts down in the run's own time (countedDownTimeLeft, tests/run).
TEST_F(SetupAndRunTest, TheTimeLeftCountsDownBetweenPoints) {
    auto* ticker = bathtub()->findChild<QTimer*>("RunTimeLeftTicker");
    VirtualClock& clock = f.bus.bench()->clock();
    bathtub()->statusLine()->preparing(4, std::nullopt);
    bathtub()->statusLine()->showTimeLeft(100, true);
    EXPECT_EQ(label(bathtub(), "RunTimeLeftLabel"), "the run takes about 1:40");
    EXPECT_TRUE(ticker->isActive());
    clock.advance(10);
    QMetaObject::invokeMethod(ticker, "timeout");
    EXPECT_EQ(label(bathtub(), "RunTimeLeftLabel"), "about 1:30 left");
    bathtub()->statusLine()->showTimeLeft(60, false); // a point: followed halfway from 1:30, from now
    clock.advance(30);
    QMetaObject::invokeMethod(ticker, "timeout");
    EXPECT_EQ(label(bathtub(), "RunTimeLeftLabel"), "about 0:45 left");
    bathtub()->statusLine()->showTimeLeft(std::nullopt, false);
    EXPECT_TRUE(label(bathtub(), "RunTimeLeftLabel").isEmpty());
    bathtub()->statusLine()->runEnded();
    EXPECT_FALSE(ticker->isActive());
}

TEST_F(SetupAndRunTest, StopPartWayEndsTheRunAfterThatPoint) {
    connectInstrument();
    bool timeLeftGoes = false; // with the Stop: the plan's time left no longer applies
    afterPoints(2, [this, &timeLeftGoes] {
        click(bathtub(), "LogButton");
        timeLeftGoes = label(bathtub(), "RunTimeLeftLabel").isEmpty();
    });
    run();
    EXPECT_TRUE(timeLeftGoes);
    EXPECT_EQ(state().record.leftPointCount, 2);
    EXPECT_EQ(state().record.rightPointCount, 0);
    EXPECT_EQ(control<QLineEdit>(bathtub(), "MessageTextBox")->text(),
              "insufficient points measured to calculate Bathtub curve");
    // Beside it, on a line of its own, what each edge got, and that the stop, not a setting, cut it short.
    EXPECT_EQ(
        label(bathtub(), "FitWarningLabel").toStdString(),
        "The left edge got 2 points and the right edge 0 points; the fit needs 4 points on each edge: the "
        "run was stopped before it measured them.");
    EXPECT_EQ(window.host().sessionForSetUp().runControl().state(), RunState::Idle);
    // A Stop that reaches the session after the run's end leaves what the run said last.
    window.host().stop();
    EXPECT_EQ(control<QLineEdit>(bathtub(), "MessageTextBox")->text(),
              "insufficient points measured to calculate Bathtub curve");
}

// A close during a point's accumulation does not wait for it: the run is given up at the instrument's
// next wait, its points kept and offered for logging with why it holds no more.
TEST_F(SetupAndRunTest, ClosingDuringAPointGivesTheRunUpAtOnce) {
    window.show();
    connectInstrument();
    bool pointsDone = false;
    bool closed = false;
    afterPoints(3, [&] { pointsDone = true; });
    f.wall.onWait = [&](int) {
        if (pointsDone && !closed) {
            closed = true;
            window.host().askFrontEnd([&] { window.close(); });
        }
    };
    f.dialogs.closeChoice = Dialogs::ReplaceChoice::LogFirst;
    const std::string log = dir.file("abandoned.txt");
    f.dialogs.fileAnswers.push_back(log);
    run();
    EXPECT_TRUE(window.isVisible()); // not under the returning run
    QCoreApplication::processEvents();
    EXPECT_EQ(state().record.leftPointCount, 3); // the fourth point was never finished
    EXPECT_EQ(window.host().shown().outcome.end, RunEnd::Abandoned);
    EXPECT_EQ(f.dialogs.askedAboutAStoppedRun, std::vector<bool>{true});
    EXPECT_NE(readFile(log).find("abandoned as the window closed"), std::string::npos);
    EXPECT_FALSE(window.isVisible());
}

// A stored run opened from the results window while a run measures is refused with a word, and the run
// goes on to its figures.
TEST_F(SetupAndRunTest, AStoredRunOpenedMidRunIsRefusedAndTheRunGoesOn) {
    connectInstrument();
    StoredRun stored;
    stored.logPath = std::string(QUINDLE_EXAMPLES_DIR) + "/eye-10G-rj2ps-dj15ps.txt";
    afterPoints(2, [&] { window.openStoredRun(stored); });
    run();
    EXPECT_EQ(messages(),
              std::vector<std::string>{"A run is in progress: open the stored run once it has ended."});
    EXPECT_TRUE(hasJitterFigures(state().fit));
    EXPECT_EQ(window.host().shown().logFile, "");
}

TEST_F(SetupAndRunTest, ClosingMidRunCanLogFirstOrStayOpen) {
    window.show();
    connectInstrument();
    f.dialogs.closeChoice = Dialogs::ReplaceChoice::Cancel;
    afterPoints(1, [this] { window.close(); });
    run();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());

    // Log first, but the save dialog is cancelled: still open, and the next close asks again.
    f.dialogs.closeChoice = Dialogs::ReplaceChoice::LogFirst;
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(f.dialogs.closeQuestions, 2);
    const std::string log = dir.file("kept.txt");
    f.dialogs.fileAnswers.push_back(log);
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(f.dialogs.closeQuestions, 3);
    EXPECT_NE(readFile(log).find("Left Edge:"), std::string::npos);
    // Only the first question came while a run was stopped for the close; the others asked at an idle
    // window, and said so.
    EXPECT_EQ(f.dialogs.askedAboutAStoppedRun, (std::vector<bool>{true, false, false}));
}

// A run that ended with points, finished or stopped, is offered for logging at a close; a read file or a
// log makes the points logged.
TEST_F(SetupAndRunTest, ClosingAfterAnUnloggedRunAsksAndALogOrAReadMakesItLogged) {
    window.show();
    connectInstrument();
    run();
    f.dialogs.closeChoice = Dialogs::ReplaceChoice::Cancel;
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(f.dialogs.askedAboutAStoppedRun, std::vector<bool>{false});
    f.dialogs.fileAnswers.push_back(dir.file("run.txt"));
    click(bathtub(), "LogButton");
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(f.dialogs.closeQuestions, 1);

    window.show();
    afterPoints(2, [this] { click(bathtub(), "LogButton"); });
    run(); // stopped part way, with points
    f.dialogs.fileAnswers.push_back(std::string(QUINDLE_EXAMPLES_DIR) + "/eye-10G-rj2ps-dj15ps.txt");
    window.close();
    EXPECT_EQ(f.dialogs.closeQuestions, 2);
    f.dialogs.closeChoice = Dialogs::ReplaceChoice::Discard; // the read asks too, and reads
    click(bathtub(), "ReadFileButton");
    window.close();
    EXPECT_EQ(f.dialogs.closeQuestions, 3);
    EXPECT_FALSE(window.isVisible());
}

// A run that never starts (typed edges refused, an alignment that fails) leaves the measurement, the chart
// and every page as they were; the status says why.
TEST_F(SetupAndRunTest, ARunThatNeverStartsLeavesTheMeasurementAsItWas) {
    f.dialogs.fileAnswers.push_back(std::string(QUINDLE_EXAMPLES_DIR) + "/eye-10G-rj2ps-dj15ps.txt");
    click(bathtub(), "ReadFileButton");
    const QString data = window.dataPage()->textBox()->toPlainText();
    connectInstrument();
    control<QCheckBox>(setup(), "AutoAlignCheckBox")->click();
    control<QLineEdit>(setup(), "LeftStartTextBox")->setText("88");
    control<QLineEdit>(setup(), "RightStartTextBox")->setText("14");
    for (const std::string fault : {"the typed start edges were refused", "the auto align failed"}) {
        run();
        EXPECT_EQ(control<QLineEdit>(bathtub(), "MessageTextBox")->text().toStdString(),
                  "the run did not start: " + fault);
        EXPECT_EQ(label(bathtub(), "CRTJPSValue"), "42.88");
        EXPECT_EQ(label(window.resultsPage(), "SRNumPointsLeftValue"), "6");
        EXPECT_EQ(window.dataPage()->textBox()->toPlainText(), data);
        EXPECT_EQ(window.host().sessionForSetUp().chart().usedCount(BathtubChartModel::Left), 6);
        EXPECT_EQ(state().record.setup.stepSizePS, 1);
        // Then the same with auto align on, on an instrument whose alignment fails.
        control<QCheckBox>(setup(), "AutoAlignCheckBox")->setChecked(true);
        f.bus.bench()->instrumentAt(17)->faults.alignFails = true;
    }
    EXPECT_FALSE(window.host().sessionForSetUp().hasUnloggedPoints());
}

// A Stop or a close during an instrument's wait (here the QX460's alignment) is taken at once, and the
// run ends at its next safe point: after the alignment, before its first point. A close is never lost.
TEST_F(SetupAndRunTest, AStopOrACloseDuringAnInstrumentsWaitIsTakenAtOnce) {
    window.show();
    connectInstrument();
    // The waits are the session thread's; the clicks are made on this one, while the session waits.
    bool stopTakenAtTheClick = false;
    f.wall.onWait = [&](int ms) {
        if (ms != 1000 || stopTakenAtTheClick)
            return; // the alignment polls once a second
        window.host().askFrontEnd([&] {
            click(bathtub(), "LogButton");
            stopTakenAtTheClick = window.host().sessionForSetUp().runControl().stopRequested();
        });
    };
    run();
    EXPECT_TRUE(stopTakenAtTheClick);
    EXPECT_EQ(state().record.leftPointCount + state().record.rightPointCount, 0);
    EXPECT_EQ(control<QLineEdit>(bathtub(), "MessageTextBox")->text(), "done with measurements");
    EXPECT_EQ(control<QLabel>(bathtub(), "RunActivityLabel")->text(),
              "measurements stopped before the first point");

    f.bus.bench()->instrumentAt(17)->faults.alignFails = true;
    bool closed = false;
    f.wall.onWait = [&](int ms) {
        if (ms == 1000 && !closed) {
            closed = true;
            window.host().askFrontEnd([&] { window.close(); });
        }
    };
    run();
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window.isVisible());
}

// A run in the window while a campaign of two instruments measures in the same process, each session on
// a thread of its own and the numeric library shared: every one ends with its own figures.
TEST_F(SetupAndRunTest, AWindowsRunAndACampaignOfTwoInstrumentsRunSideBySide) {
    connectInstrument();
    HostedInstrument lane1(f.kelvane, SimulatedModel::QX318, "QX318-GPIB");
    HostedInstrument lane2(f.kelvane, SimulatedModel::QX316, "QX316-GPIB");
    lane1.run();
    lane2.run();
    run(); // in lockstep with this test, while the lanes measure on their own
    lane1.host.settle();
    lane2.host.settle();
    EXPECT_TRUE(messages().empty());
    ASSERT_TRUE(hasJitterFigures(state().fit));
    EXPECT_EQ(label(bathtub(), "CRTJPSValue"),
              QString::fromStdString(formatGrouped(state().fit.totalJitterPS, 2)));
    for (HostedInstrument* lane : {&lane1, &lane2}) {
        EXPECT_TRUE(lane->messages.texts().empty());
        EXPECT_TRUE(hasJitterFigures(lane->host.shown().state.fit));
        EXPECT_NE(lane->host.shown().state.fit.totalJitterPS, state().fit.totalJitterPS);
    }
}

TEST_F(SetupAndRunTest, ClosingOverARunThatMeasuredNothingAsksNothing) {
    window.show();
    connectInstrument();
    f.bus.bench()->instrumentAt(17)->faults.noAnswer = true;
    click(bathtub(), "Run1");
    window.close(); // while armed
    EXPECT_TRUE(window.isVisible());
    f.runTimer.fire();
    QCoreApplication::processEvents();
    EXPECT_EQ(state().record.leftPointCount, 0);
    EXPECT_EQ(f.dialogs.closeQuestions, 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SetupAndRunTest, ALimitChangedMidRunIsStoredAndUsedByTheRunsOwnFitOnly) {
    connectInstrument();
    int fits = 0;
    QObject::connect(bathtub(), &ChartResultControl::CalculationsDone, [&] { ++fits; });
    // On the right edge, with enough points on both edges for a fit: still none until the run ends.
    bool connectionAllowed = true;
    double lineMidRun = 0;
    afterPoints(12, [&] {
        connectionAllowed = control<QPushButton>(setup(), "BERTConnectionButton")->isEnabled();
        list("LowerExtrapLimitComboBox")->setCurrentIndex(6); // 1.0e-9, taken after this point
    });
    afterPoints(13, [&] { lineMidRun = bathtub()->chart()->referenceLine()->point1->value(); });
    run();
    ASSERT_GE(state().record.rightPointCount, 5);
    EXPECT_FALSE(connectionAllowed);
    EXPECT_DOUBLE_EQ(lineMidRun, 1e-9);
    EXPECT_EQ(fits, 1); // the end of the run, not the change
    EXPECT_EQ(setupParameters().extrapolationLimit, 1e-9);
    EXPECT_EQ(control<QComboBox>(bathtub(), "LowerExtrapLimitComboBox")->currentText(), "1.0e-9");
    EXPECT_EQ(label(window.resultsPage(), "CRExtrapLimitValue"), "1.00E-09");
    const double tjAt9 = state().fit.totalJitterPS;
    list("LowerExtrapLimitComboBox")->setCurrentIndex(9); // after the run: refitted at once
    EXPECT_EQ(fits, 2);
    EXPECT_GT(state().fit.totalJitterPS, tjAt9);
}

TEST_F(SetupAndRunTest, ChoosingTheExactFitRefitsAndEveryPageNamesTheFit) {
    f.dialogs.fileAnswers.push_back(std::string(QUINDLE_EXAMPLES_DIR) + "/eye-10G-rj2ps-dj15ps.txt");
    click(bathtub(), "ReadFileButton");
    EXPECT_EQ(label(bathtub(), "CRFitMethodValue"), "standard fit");
    EXPECT_EQ(label(window.resultsPage(), "SRFitMethodValue"), "standard fit");
    const QString standardTJ = label(bathtub(), "CRTJPSValue");
    std::vector<std::string> calls;
    window.setCallTrace([&](const std::string& call) { calls.push_back(call); });

    auto* density = control<QLineEdit>(setup(), "TransitionDensityTextBox");
    EXPECT_FALSE(density->isEnabled());
    control<QRadioButton>(setup(), "ExactFitCheckBox")->click();
    EXPECT_TRUE(density->isEnabled());
    EXPECT_EQ(calls, (std::vector<std::string>{"ChartResultControl1.refitFigures",
                                               "StatisticalResultsControl1.UpdateResults"}));
    EXPECT_NE(label(bathtub(), "CRTJPSValue"), standardTJ);
    EXPECT_EQ(label(bathtub(), "CRFitMethodValue"), "exact Gaussian fit, assumed transition density 0.5");
    EXPECT_EQ(label(window.resultsPage(), "SRFitMethodValue"),
              "exact Gaussian fit, assumed transition density 0.5");
    EXPECT_EQ(label(window.resultsPage(), "CRTJPSValue"), label(bathtub(), "CRTJPSValue"));

    calls.clear();
    density->setText("0.25");
    EXPECT_EQ(label(bathtub(), "CRFitMethodValue"), "exact Gaussian fit, assumed transition density 0.25");
    for (const char* bad : {"0", "1.5", "abc", ""})
        density->setText(bad);
    EXPECT_EQ(state().fitMethod.transitionDensity, 0.25);
    EXPECT_EQ(calls.size(), 2u); // one refit and its results, for 0.25 only
    // Refused beside the field, which returns to the density in use when the editing ends.
    EXPECT_EQ(label(setup(), "TransitionDensityNote"),
              "A transition density is from 0.01 to 1; the fit keeps 0.25.");
    emit density->editingFinished();
    EXPECT_EQ(density->text(), "0.25");
    EXPECT_FALSE(label(setup(), "TransitionDensityNote").isEmpty());

    const std::string csv = dir.file("exact.csv");
    f.dialogs.fileAnswers.push_back(csv);
    click(window.dataPage(), "MeasSaveToCSVFileButton");
    const std::string text = readFile(csv);
    EXPECT_NE(
        text.find("\r\n \r\nFit, \"exact Gaussian fit, assumed transition density 0.25\"\r\n"
                  "Best Estimate Fit, \"Gaussian tails, density fitted\"\r\nBest Estimate Total Jitter, "),
        std::string::npos);

    // The density-fitted fit takes the exact fit's place, and no density of the user's.
    calls.clear();
    control<QRadioButton>(setup(), "DensityFitCheckBox")->click();
    EXPECT_FALSE(control<QRadioButton>(setup(), "ExactFitCheckBox")->isChecked());
    EXPECT_FALSE(density->isEnabled());
    EXPECT_EQ(label(bathtub(), "CRFitMethodValue"), "Gaussian tails, density fitted");
    EXPECT_GT(state().fit.leftDensity, 0);
    EXPECT_EQ(calls.size(), 2u);
    // And back to the standard fit, a choice of its own.
    control<QRadioButton>(setup(), "StandardFitRadioButton")->click();
    EXPECT_EQ(label(bathtub(), "CRFitMethodValue"), "standard fit");
}

TEST_F(SetupAndRunTest, AFitChangedMidRunWaitsForTheRunsOwnFit) {
    connectInstrument();
    int fits = 0;
    QObject::connect(bathtub(), &ChartResultControl::CalculationsDone, [&] { ++fits; });
    afterPoints(12, [this] { control<QRadioButton>(setup(), "ExactFitCheckBox")->click(); });
    run();
    EXPECT_EQ(fits, 1);
    EXPECT_EQ(label(bathtub(), "CRFitMethodValue"), "exact Gaussian fit, assumed transition density 0.5");
}

TEST_F(SetupAndRunTest, AnInstrumentThatFailsMidRunEndsTheRunWithoutAHang) {
    // An instrument that stops answering part way through the left edge: the run says so and ends, its
    // retries said without a box that would hold an unattended run up.
    connectInstrument();
    InstrumentFaults& x = f.bus.bench()->instrumentAt(17)->faults;
    x.noAnswer = true;
    x.afterCommands = 40;
    run();
    // The instrument's silence in the user's words, one message for the one fault, and the connection is
    // gone: it is made again to go on.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Error in Run Quindle\r\nThe instrument did not answer "
                                                    "(GPIB0::17::INSTR, 5 s)\r\nCould not get results"}));
    EXPECT_EQ(control<QLineEdit>(bathtub(), "MessageTextBox")->text(),
              "insufficient points measured to calculate Bathtub curve");
    EXPECT_EQ(control<QLineEdit>(bathtub(), "BertConnectionChartTextBox")->text(), "None");
    EXPECT_EQ(window.host().sessionForSetUp().runControl().state(), RunState::Idle);
    EXPECT_TRUE(control<QPushButton>(bathtub(), "Run1")->isEnabled());

    // A gate that never reaches its error count: each point ends at the longest accumulation instead.
    f.messenger.clear();
    x = InstrumentFaults{};
    x.gateNeverCloses = true;
    connectInstrument();
    run();
    EXPECT_EQ(window.host().sessionForSetUp().runControl().state(), RunState::Idle);
    EXPECT_EQ(control<QLineEdit>(bathtub(), "MessageTextBox")->text(), "done with measurements");
}

TEST_F(SetupAndRunTest, TypedStartDelaysTooFarOffGiveTheEdgeMessageAndNoRun) {
    connectInstrument();
    control<QCheckBox>(setup(), "AutoAlignCheckBox")->click();
    control<QLineEdit>(setup(), "LeftStartTextBox")->setText("1e300");
    control<QLineEdit>(setup(), "RightStartTextBox")->setText("2e300");
    run();
    ASSERT_FALSE(messages().empty());
    EXPECT_TRUE(messages()[0].starts_with(
        "Manually entered left start edge: 1E+300 ps\r\nis greater than maximum Delay value"))
        << messages()[0];
    EXPECT_EQ(state().record.leftPointCount, 0);

    for (const char* text : {"abc", "nan", "inf", "1e999", ""}) {
        f.messenger.clear();
        control<QLineEdit>(setup(), "LeftStartTextBox")->setText("-30");
        control<QLineEdit>(setup(), "RightStartTextBox")->setText(text);
        run();
        EXPECT_EQ(
            messages(),
            std::vector<std::string>{"Must manually enter valid left and right eye edges in Jitter Setup"})
            << text;
        EXPECT_EQ(state().record.rightPointCount, 0);
    }
}

TEST(ShellOptionsTest, TheSimulatedBenchIsPacedForPeopleUnlessAskedOtherwise) {
    EXPECT_EQ(busPace(parseShellOptions({"quindle"})), 1.0);
    EXPECT_EQ(busPace(parseShellOptions({"quindle", "--sim-speed", "4"})), 4.0);
    EXPECT_FALSE(busPace(parseShellOptions({"quindle", "--sim-speed=max"})));
    EXPECT_FALSE(busPace(parseShellOptions({"quindle", "--bus", "visa"})));
    for (const char* bad : {"0", "-1", "fast", "inf", "0.05", "1e-300", "2e6"})
        EXPECT_FALSE(parseShellOptions({"quindle", "--sim-speed", bad}).error.empty()) << bad;
}

} // namespace
