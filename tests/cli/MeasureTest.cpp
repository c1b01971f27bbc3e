// SPDX-License-Identifier: MIT
// quindle-cli measure end to end on the simulated bench: figures against the true eye, the log that a
// run always leaves, faults in the middle of a run, Ctrl-C, and the options.
#include "Measure.h"

#include "BathtubFit.h"
#include "Bus.h"
#include "CliRunner.h"
#include "EyeModel.h"
#include "KelvaneLibrary.h"
#include "LogAnalysis.h"
#include "LogFile.h"
#include "RunSignals.h"
#include "SetupLists.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

namespace {

using nlohmann::json;

class MeasureTest : public CliTest {
protected:
    json measure(const std::string& args, int expectedStatus = 0) {
        const CliRun r = cli("measure " + args + " --json");
        EXPECT_EQ(r.status, expectedStatus) << args << "\n" << r.err;
        lastErr = r.err;
        return r.out.empty() ? json() : json::parse(r.out);
    }
    std::string lastErr;
};

// TJ at 1e-12 of an eye, from the dual-Dirac model with its transition density.
double trueTotalJitterPS(const EyeParameters& p) {
    const EyeModel eye(p);
    return eye.bitPeriodPS() - 2 * eye.halfWidthAt(1e-12);
}

// The same fit of the same delays with the exact BER of the eye at each: what the fit gives without
// counting noise, its own approximations included.
FitResults noiseFreeFit(const json& j, const EyeParameters& p) {
    MeasurementRecord record;
    record.Frequency = j.at("Frequency");
    record.EyeWidth = j.at("EyeWidth");
    record.EyeCenter = j.at("EyeCenter");
    record.setup.extrapolationLimit = j.at("extrapolationLimit");
    record.setup.lowerBERLimit = j.at("lowerBERLimit");
    record.setup.stepSizePS = j.at("stepSizePS");
    const EyeModel eye(p);
    const auto fill = [&eye](const json& points, double(&table)[kPointTableRows][3], int16_t& count) {
        count = static_cast<int16_t>(points.size());
        for (int i = 0; i < count; ++i) {
            table[i][0] = points[i][0];
            table[i][1] = eye.berAt(table[i][0]);
        }
    };
    fill(j.at("leftEdgePoints"), record.leftEdgePoints, record.leftPointCount);
    fill(j.at("rightEdgePoints"), record.rightEdgePoints, record.rightPointCount);
    KelvaneLibrary kelvane;
    deriveEyeGeometry(record);
    return BathtubFit(kelvane).fit(record, FitMethod{}, false).results;
}

// A model description shipped in the examples.
std::string examplesModel(const std::string& file) {
    return std::string(QUINDLE_EXAMPLES_DIR) + "/models/" + file;
}

struct Eye {
    const char* name;
    std::string model; // a built-in model, or the description of one in the examples
    int address;
    std::string benchLine; // empty: the default bench
    EyeParameters eye;     // data rate, RJ sigma, DJ, centre and transition density
};

void PrintTo(const Eye& e, std::ostream* out) {
    *out << e.name;
}

class MeasureEye : public MeasureTest, public testing::WithParamInterface<Eye> {};

// TJ within 2 % of the eye's true TJ. RJ and DJ carry the bias of the fit's own quantile approximation
// (RJ sigma high, DJ low), so they are held against the same fit of noise-free readings instead: what
// is left is counting noise.
TEST_P(MeasureEye, GivesTheTrueJitterAndALogThatReadsBackTheSame) {
    const Eye& e = GetParam();
    std::string bench;
    if (!e.benchLine.empty()) {
        bench = dir.file("bench.txt");
        writeFile(bench, e.benchLine + "\n");
        bench = " --bench " + bench;
    }
    const std::string log = dir.file("run.txt");
    const auto start = std::chrono::steady_clock::now();
    const std::string model =
        e.model.ends_with(".toml") ? "--model-file " + examplesModel(e.model) : "--model " + e.model;
    const json j = measure(model + " --address " + std::to_string(e.address) + bench + " --log " + log);
    const auto wall = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(j.is_object());
    EXPECT_TRUE(j.at("messages").empty()) << j.at("messages");

    const double tj = j.at("totalJitterPS");
    EXPECT_NEAR(tj, trueTotalJitterPS(e.eye), 0.02 * trueTotalJitterPS(e.eye));
    const FitResults reference = noiseFreeFit(j, e.eye);
    EXPECT_NEAR(j.at("randomJitterSigmaPS").get<double>(), reference.randomJitterSigmaPS,
                0.06 * reference.randomJitterSigmaPS);
    EXPECT_NEAR(j.at("deterministicJitterPS").get<double>(), reference.deterministicJitterPS,
                0.5 * e.eye.rjSigmaPS);
    EXPECT_GT(reference.randomJitterSigmaPS, e.eye.rjSigmaPS); // the approximation's bias, seen plainly
    EXPECT_LT(reference.deterministicJitterPS, e.eye.djPS);

    // The log holds the run, and reads back to the same figures.
    EXPECT_EQ(j.at("logFile"), log);
    const CliRun again = cli("analyze " + log + " --json");
    ASSERT_EQ(again.status, 0) << again.err;
    const json back = json::parse(again.out);
    for (const char* key : {"totalJitterPS", "deterministicJitterPS", "randomJitterSigmaPS", "eyeOpeningPS"})
        EXPECT_NEAR(back.at(key).get<double>(), j.at(key).get<double>(),
                    1e-9 * std::fabs(j.at(key).get<double>()))
            << key;
    EXPECT_EQ(back.at("leftEdgePoints"), j.at("leftEdgePoints"));
    EXPECT_EQ(back.at("elapsedTime"), j.at("elapsedTime"));

    // Minutes of instrument time, in much less wall time.
    EXPECT_GT(j.at("elapsedSec").get<double>(), 10);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count(), 3000);
}

INSTANTIATE_TEST_SUITE_P(
    Eyes, MeasureEye,
    testing::Values(
        Eye{"QX460Default", "QX460", 17, "", {1e10, 2, 15, 51, 0.5}},
        Eye{"QX318Default", "QX318", 18, "", {1e10, 2, 15, 1, 0.5}},
        Eye{"QX316Default", "QX316", 19, "", {1e10, 2, 15, 1, 0.5}},
        Eye{"MostlyRandom", "QX318", 6, "6 QX318 rj=3 dj=5", {1e10, 3, 5, 1, 0.5}},
        Eye{"SparseTransitions", "QX460", 7, "7 QX460 density=0.25 seed=3", {1e10, 2, 15, 51, 0.25}},
        Eye{"FiveGigabit", "QX316", 8, "8 QX316 rate=5e9 rj=1.5 dj=20", {5e9, 1.5, 20, 1, 0.5}},
        // A tester of another make, known only by its description, in its own units and timings.
        Eye{"DescribedTester",
            "tarn-e40.toml",
            20,
            "20 described:" + examplesModel("tarn-e40.toml") + " rate=10.3125e9 rj=1.5 dj=12 center=48",
            {10.3125e9, 1.5, 12, 48, 0.5}}),
    [](const auto& p) { return p.param.name; });

struct Fault {
    const char* name;
    std::string benchLine;
    const char* message; // a piece of the message the run ends with
    int status;
    int messages = -1; // how many messages the whole run shows, where that is pinned
};

void PrintTo(const Fault& f, std::ostream* out) {
    *out << f.name;
}

class MeasureFault : public MeasureTest, public testing::WithParamInterface<Fault> {};

// An instrument that fails part way: the run ends with its message, without hanging, and the log holds
// every point stored before the fault.
TEST_P(MeasureFault, EndsTheRunAndKeepsWhatWasMeasured) {
    const std::string bench = dir.file("bench.txt");
    writeFile(bench, GetParam().benchLine + "\n");
    const std::string log = dir.file("run.txt");
    const std::string line = GetParam().benchLine;
    const json j = measure("--model " + line.substr(line.find(' ') + 1, 5) + " --address " +
                               line.substr(0, line.find(' ')) + " --bench " + bench + " --log " + log,
                           GetParam().status);
    ASSERT_TRUE(j.is_object());
    EXPECT_NE(lastErr.find(GetParam().message), std::string::npos) << lastErr;
    if (GetParam().messages >= 0) {
        EXPECT_EQ(j.at("messages").size(), static_cast<size_t>(GetParam().messages)) << j.at("messages");
    }
    // The log says how the run ended, and the analysis of it warns.
    const std::string fault = j.at("runFault").get<std::string>();
    EXPECT_EQ(fault.empty(), GetParam().status == 0) << fault;
    if (!fault.empty()) {
        EXPECT_NE(readFile(log).find("\r\nrunFault:\r\n" + fault + "\r\n"), std::string::npos);
    }

    if (j.at("leftPointCount") == 0 && j.at("rightPointCount") == 0) {
        // Nothing measured, not even the frequency: the log says so (and cannot be analysed).
        EXPECT_NE(readFile(log).find("Left Edge:\r\n0\r\n"), std::string::npos);
        return;
    }
    MeasurementRecord logged;
    RecordingMessenger messages;
    ASSERT_TRUE(ReadDataFile(logged, log, messages));
    EXPECT_EQ(logged.leftPointCount, j.at("leftPointCount").get<int>());
    EXPECT_EQ(logged.rightPointCount, j.at("rightPointCount").get<int>());
    for (int i = 0; i < logged.leftPointCount; ++i)
        EXPECT_EQ(logged.leftEdgePoints[i][1], j.at("leftEdgePoints")[i][1].get<double>());
    if (!fault.empty()) {
        EXPECT_NE(
            cli("analyze " + log).err.find("warning: the run that wrote this log ended early: " + fault),
            std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MeasureFault,
    testing::Values(
        // An instrument that falls silent ends the run once its retries are spent, with one message for
        // each retry and one for the fault.
        Fault{
            "NoAnswer", "17 QX460 noanswer after=60",
            "Error in Run Quindle\r\nThe instrument did not answer (GPIB0::17::INSTR, 5 s)\r\nCould not get "
            "results\n",
            1, 3},
        Fault{"NoAnswerDuringTheAlignment", "17 QX460 noanswer after=5",
              "Error in Run Quindle\r\nThe instrument did not answer (GPIB0::17::INSTR, 5 s)", 1, 3},
        Fault{"SilenceCoveredByRetries", "17 QX460 silentafter=60 silentfor=10", "(retry 2 of 2)\n", 0, 2},
        Fault{"Garbage", "18 QX318 garbage after=60", "Error in Run Quindle\r\nType mismatch", 1},
        Fault{"GateNeverCloses", "19 QX316 gatenever", "failed", 0},
        Fault{"AlignmentFails", "18 QX318 alignfail", "Failed QX318 Clk/Data Auto Align", 1}),
    [](const auto& p) { return p.param.name; });

TEST_F(MeasureTest, NoAnswerPartWayStillLogsThePointsBeforeIt) {
    const std::string bench = dir.file("bench.txt");
    writeFile(bench, "17 QX460 noanswer after=60\n");
    const json j = measure("--model QX460 --bench " + bench + " --log " + dir.file("run.txt"), 1);
    EXPECT_GE(j.at("leftPointCount").get<int>(), 3); // the fault came part way, not at the start
}

// A Ctrl-C during the instrument's alignment is taken there, as Stop is in the window: no point follows.
TEST_F(MeasureTest, CtrlCDuringTheAlignmentEndsTheRunBeforeItsFirstPoint) {
    const std::string log = dir.file("aligning.txt");
    bool sent = false;
    const CliRun r = cliWatching({"measure", "--model", "QX460", "--sim-speed", "10", "--log", log},
                                 dir.file(""), [&](const std::string& line, pid_t pid) {
                                     if (!sent && line == "status: Performing Auto Align") {
                                         ::kill(pid, SIGINT);
                                         sent = true;
                                     }
                                 });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("left    1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("status: measurements stopped before the first point\n"), std::string::npos)
        << r.err;
}

// The first Ctrl-C is the Stop button: the run ends after the current point and is logged. A second
// one, sent once the first was taken, abandons the run at once; the log is still written.
TEST_F(MeasureTest, CtrlCStopsAndASecondOneAborts) {
    for (const int interrupts : {1, 2}) {
        const std::string log = dir.file("run" + std::to_string(interrupts) + ".txt");
        int sent = 0;
        const CliRun r = cliWatching({"measure", "--model", "QX460", "--sim-speed", "10", "--log", log},
                                     dir.file(""), [&](const std::string& line, pid_t pid) {
                                         const bool first = sent == 0 && line.starts_with("left    2");
                                         const bool second = sent == 1 && interrupts == 2 &&
                                                             line.starts_with("Interrupted: the run stops");
                                         if (first || second) {
                                             ::kill(pid, SIGINT);
                                             ++sent;
                                         }
                                     });
        EXPECT_EQ(sent, interrupts);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(std::filesystem::exists(log)) << r.err;
        EXPECT_EQ(r.err.find("right   1"), std::string::npos) << r.err;
        if (interrupts == 1) {
            EXPECT_NE(r.err.find("status: stopping measurements\n"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("status: measurements stopped: "), std::string::npos);
            EXPECT_NE(r.err.find(" on the left edge, 0 on the right\n"), std::string::npos);
            EXPECT_NE(r.err.find("status: insufficient points measured to calculate Bathtub curve\n"
                                 "status: the left edge got "),
                      std::string::npos);
        } else {
            // The note is a line of its own, whenever the handler writes it; the abort is said after it.
            const size_t note = r.err.find("\nInterrupted again: the run is abandoned\n");
            EXPECT_NE(note, std::string::npos) << r.err;
            EXPECT_NE(r.err.find("\nMeasurement aborted\n", note), std::string::npos) << r.err;
            EXPECT_NE(readFile(log).find("\r\nrunFault:\r\nabandoned by a second interrupt\r\n"),
                      std::string::npos);
        }
        EXPECT_NE(r.err.find("saved measurements to: " + log + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("TJ (ps):"), std::string::npos);
    }
}

// The run says how long it takes once the eye is measured, then what is left at the end of every point's
// line, down to the last.
TEST_F(MeasureTest, TheRunEstimatesItsTimeBeforeTheFirstPointAndAfterEach) {
    const CliRun r = cli("measure --model QX460 --log " + dir.file("run.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t estimate = r.err.find("\nestimate: the run takes about 0:");
    ASSERT_NE(estimate, std::string::npos) << r.err;
    EXPECT_LT(estimate, r.err.find("status: starting left measurements"));
    std::istringstream lines(r.err);
    int points = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("left ") || line.starts_with("right ")) {
            ++points;
            EXPECT_NE(line.find("%  about 0:"), std::string::npos) << line;
            EXPECT_EQ(line.substr(line.size() - 5), " left") << line;
        }
    EXPECT_GE(points, 8);
}

TEST_F(MeasureTest, WithoutALogNameTheLogGoesHereUnderATimeStamp) {
    for (int run = 0; run < 2; ++run) {
        const CliRun r = cliWatching({"measure", "--model", "QX318", "--address", "18"}, dir.file(""),
                                     [](const std::string&, pid_t) {});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    int logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("")))
        logs += entry.path().filename().string().starts_with("JitterLog") ? 1 : 0;
    EXPECT_EQ(logs, 2); // never the same file twice, even within one second
}

TEST_F(MeasureTest, SetupOptionsTakeTheSetupPagesValuesAndDefaults) {
    json j = measure("--model QX318 --address 18 --back-to-back --log " + dir.file("b2b.txt"));
    EXPECT_EQ(j.at("upperBERLimit"), 1e-2);
    EXPECT_EQ(j.at("lowerBERLimit"), 1e-11);
    EXPECT_EQ(j.at("minPointsPerEdge"), 2);
    EXPECT_EQ(j.at("backToBackMode"), true);

    j = measure("--model QX460 --upper 1.0e-4 --lower 1e-9 --limit 1e-14 --errors 100 --max-accum 20 "
                "--min-points 2 --step 2 --manual-edges 13 89 --retries 0 --log " +
                dir.file("set.txt"));
    EXPECT_EQ(j.at("upperBERLimit"), 1e-4);
    EXPECT_EQ(j.at("lowerBERLimit"), 1e-9);
    EXPECT_EQ(j.at("extrapolationLimit"), 1e-14);
    EXPECT_EQ(j.at("extrapolationLimitIndex"), 11);
    EXPECT_EQ(j.at("errorsPerPoint"), 100);
    EXPECT_EQ(j.at("maxAccumTimeSec"), 20);
    EXPECT_EQ(j.at("stepSizePS"), 2);
    EXPECT_EQ(j.at("manualStartEdges"), true);
    EXPECT_EQ(j.at("retries"), 0);
    EXPECT_EQ(j.at("EyeCenter"), 51);
    EXPECT_EQ(j.at("readings")[0].at("delayPS"), 13);
    EXPECT_EQ(j.at("readings")[1].at("delayPS"), 15);

    const json& first = j.at("readings")[0];
    for (const char* key : {"edge", "index", "delayPS", "ber", "kind", "verdict", "seconds"})
        EXPECT_TRUE(first.contains(key)) << key;
    // Every reading with the counts behind it and their interval around its BER (one over the bits where
    // none was counted); an accumulation that closed in time counted the setup's errors, and one decided
    // early counted fewer, proving its BER below a tenth of the lower limit.
    for (const json& reading : j.at("readings")) {
        const double ber = reading.at("ber"), errors = reading.at("errors"), bits = reading.at("bits");
        EXPECT_NEAR(std::max(errors, 1.0) / bits, ber, 1e-6 * ber) << reading;
        EXPECT_LT(reading.at("berLow").get<double>(), ber) << reading;
        EXPECT_GT(reading.at("berHigh").get<double>(), ber) << reading;
        if (reading.at("decidedEarly").get<bool>()) {
            EXPECT_EQ(reading.at("verdict"), "below floor") << reading;
            EXPECT_LT(errors, 100) << reading;
        } else if (reading.at("kind") == "accumulated" && errors > 0 &&
                   reading.at("seconds").get<double>() < 20) {
            EXPECT_EQ(errors, 100) << reading;
        }
    }
}

// A run that reads on to a target it cannot reach in its time shows every reading it took, a target's
// delta BER before its accumulation among them, and says why it ended.
TEST_F(MeasureTest, ATargetRunShowsEveryReadingAndWhyItEnded) {
    const json j = measure("--model QX460 --target-tj 0.01 --max-time 60 --log " + dir.file("run.txt"));
    ASSERT_TRUE(j.is_object());
    size_t shown = 0;
    std::istringstream lines(lastErr);
    for (std::string line; std::getline(lines, line);)
        shown += line.starts_with("left ") || line.starts_with("right ");
    EXPECT_EQ(shown, j.at("readings").size()) << lastErr;
    EXPECT_NE(lastErr.find("status: the time allowed for the run is spent\n"), std::string::npos) << lastErr;
}

TEST_F(MeasureTest, OptionsOutsideTheListsOrOverAFileAreUsageErrors) {
    const std::string existing = dir.file("exists.txt");
    writeFile(existing, "keep");
    for (const std::string& args :
         std::vector<std::string>{"--upper 1e-2",
                                  "--lower 1e-3",
                                  "--limit 1e-15",
                                  "--errors 50",
                                  "--max-accum 7",
                                  "--min-points 1",
                                  "--step 0",
                                  "--step 11",
                                  "--upper ''",
                                  "--manual-edges 13 x",
                                  "--manual-edges 13",
                                  "--manual-edges 13 40000",
                                  "--accumulate partly",
                                  "--target-tj 0",
                                  "--target-tj 0.5ps",
                                  "--max-time 100",
                                  "--target-tj 0.2 --max-time 5",
                                  "--retries 11",
                                  "--retries 1.5",
                                  "--address 31",
                                  "--sim-speed 0",
                                  "--sim-speed 1e-300",
                                  "--sim-speed fast",
                                  "--bus visa --sim-speed 5",
                                  "--log " + existing,
                                  "--csv " + existing,
                                  "--log " + dir.file("a.txt") + " --csv " + dir.file("./a.txt"),
                                  "--log " + dir.file("no/such/folder/log.txt")}) {
        const CliRun r = cli("measure --model QX460 " + args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
        EXPECT_EQ(r.err.find("saved measurements"), std::string::npos) << args;
    }
    EXPECT_EQ(readFile(existing), "keep");
}

// A built-in model's description drives its tester command for command as the model's own driver does:
// the same log, to the byte, and the same figures.
TEST_F(MeasureTest, AModelsDescriptionMeasuresExactlyAsItsDriver) {
    for (const auto& [model, address] : {std::pair{"QX460", 17}, {"QX318", 18}, {"QX316", 19}}) {
        std::string file = model;
        std::ranges::transform(file, file.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        const std::string at = " --address " + std::to_string(address) + " --log " + dir.file(file);
        const json builtIn = measure(std::string("--model ") + model + at + "-built-in.txt");
        const json described =
            measure("--model-file " + examplesModel(file + ".toml") + at + "-described.txt");
        EXPECT_EQ(readFile(dir.file(file + "-described.txt")), readFile(dir.file(file + "-built-in.txt")));
        for (const char* key : {"totalJitterPS", "randomJitterSigmaPS", "deterministicJitterPS", "messages"})
            EXPECT_EQ(described.at(key), builtIn.at(key)) << model << " " << key;
    }
}

// A description that cannot be used never gets as far as an instrument: refused with its file, line
// and reason, as is a choice of both a model and a description, or of neither.
TEST_F(MeasureTest, ADescriptionThatCannotBeUsedIsRefusedBeforeAnyInstrument) {
    std::string text = readFile(examplesModel("tarn-e40.toml"));
    const size_t tries = text.find("tries = 40");
    ASSERT_NE(tries, std::string::npos);
    text.replace(tries, 10, "tries = 100000");
    const std::string bad = dir.file("bad.toml");
    writeFile(bad, text);
    const std::string line = std::to_string(std::count(text.begin(), text.begin() + tries, '\n') + 1);
    for (const auto& [args, says] :
         {std::pair{"--model-file " + bad, bad + ":" + line + ": "},
          {"--model-file " + dir.file("none.toml"), dir.file("none.toml")},
          {"--model QX318 --model-file " + examplesModel("qx318.toml"), "excludes"},
          {std::string("--address 17"), "--model or --model-file is required"}}) {
        const CliRun r = cli("measure " + args + " --log " + dir.file("run.txt"));
        EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << args << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("run.txt"))) << args;
    }
}

// Standard error piped into a program that stops reading, or the limit of 1e-3 where the fitted curve
// starts below the limit: the run is still logged, and the status says there are no figures.
TEST_F(MeasureTest, AnEarlyClosedPipeOrMissingFiguresStillLog) {
    // Both outputs into pipes that are closed early: the log is written, and the status says that the
    // output was lost instead of the program being killed by the closed pipe.
    const std::string piped = dir.file("piped.txt");
    const std::string command = "bash -c '" + std::string(QUINDLE_CLI) +
                                " measure --model QX318 --address 18 --log " + piped + " 2>" +
                                dir.file("err.txt") + " | true; exit ${PIPESTATUS[0]}'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_NE(readFile(dir.file("err.txt")).find("Cannot write the standard output\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(piped));
    const std::string headed = std::string(QUINDLE_CLI) + " measure --model QX318 --address 18 --log " +
                               dir.file("headed.txt") + " 2>&1 | head -1 >/dev/null";
    EXPECT_EQ(std::system(headed.c_str()), 0); // the status of head
    EXPECT_TRUE(std::filesystem::exists(dir.file("headed.txt")));

    const json j = measure("--model QX460 --limit 1.0e-3 --log " + dir.file("limit.txt"), 1);
    EXPECT_NE(lastErr.find("No jitter figures: the fitted curve starts below the extrapolation limit on both "
                           "edges\n"),
              std::string::npos)
        << lastErr;
    EXPECT_TRUE(j.at("totalJitterPS").is_null());
    EXPECT_EQ(j.at("jitterFigures").at("available"), false);
    EXPECT_TRUE(std::filesystem::exists(dir.file("limit.txt")));
}

// The log goes where it was asked whatever the temporary folder is; when no folder takes it, the run
// says so and gives the whole log on standard error, to be kept by hand.
TEST_F(MeasureTest, TheLogIsNeverLost) {
    writeFile(dir.file("a-file"), "");
    for (const std::string& tmp : {dir.file("nonexistent"), dir.file("a-file")}) {
        const std::string log = dir.file("good.txt");
        const std::string command = "TMPDIR=" + tmp + " " + std::string(QUINDLE_CLI) +
                                    " measure --model QX460 --log " + log + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << tmp;
        EXPECT_TRUE(std::filesystem::remove(log)) << tmp;
    }
    // No place takes it: the places after one that failed are tried, none that raises stops the others.
    std::vector<std::string> tried;
    const auto place = [&tried](std::string path) {
        return [&tried, path] {
            tried.push_back(path);
            if (path.empty())
                throw std::runtime_error("no temporary folder");
            return path;
        };
    };
    std::ostringstream err;
    LogAnalysis analysis(FitMethod{}, err);
    analysis.session().stateForSetUp().record.Frequency = 1e10;
    const RecordingMessenger& messages = analysis.messenger();
    EXPECT_EQ(keepLog(analysis.session(),
                      {place(dir.file("no/such.txt")), place(""), place(dir.file("gone/log.txt"))}, err),
              "");
    EXPECT_EQ(tried.size(), 3u);
    EXPECT_EQ(messages.messages().size(), 2u);
    const size_t notSaved = err.str().find("The measurement was not saved: no folder took the log file.");
    ASSERT_NE(notSaved, std::string::npos) << err.str();
    EXPECT_NE(err.str().find("\nFrequency:\n10000000000\n", notSaved), std::string::npos);
    EXPECT_NE(err.str().find("\nRight Edge:\n0\n", notSaved), std::string::npos);
    // The first place that takes it is the last one tried.
    tried.clear();
    EXPECT_EQ(keepLog(analysis.session(),
                      {place(""), place(dir.file("kept.txt")), place(dir.file("unused.txt"))}, err),
              dir.file("kept.txt"));
    EXPECT_EQ(tried.size(), 2u);
}

TEST_F(MeasureTest, WithoutAVisaLibraryTheRunFailsCleanly) {
    const CliRun r = cli("measure --bus visa=libno-such-visa.so --model QX460");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Initialize Error: Could not open a VISA Resource Manager\r\nlibno-such-visa.so: "),
              std::string::npos)
        << r.err;
}

TEST_F(MeasureTest, TheCsvExportGoesAlongWhenAsked) {
    const std::string csv = dir.file("run.csv");
    measure("--model QX460 --log " + dir.file("run.txt") + " --csv " + csv);
    const std::string text = readFile(csv);
    EXPECT_TRUE(text.starts_with("BER Quindle Measurement Results Data\r\n"));
    EXPECT_NE(text.find("\r\n01, Right, "), std::string::npos);
}

} // namespace

namespace {

TEST_F(MeasureTest, TheExactFitMeetsTheEyesTruthWhereTheStandardFitIsOff) {
    // The default bench's eye: 10 Gb/s, RJ 2 ps, DJ 15 ps, transition density 0.5, on a seed whose
    // densities fall in the middle of their spread (0.4 to 0.75 an edge over seeds).
    const double truth =
        EyeModel(EyeParameters{}).bitPeriodPS() - 2 * EyeModel(EyeParameters{}).halfWidthAt(1e-12);
    const std::string bench = dir.file("bench.txt");
    writeFile(bench, "17 QX460 seed=9\n");
    const auto tj = [&](const std::string& fit, const std::string& name) {
        const CliRun r = cli("measure --model QX460 --bench " + bench + " --errors 100 --json --log " +
                             dir.file(name) + " " + fit);
        EXPECT_EQ(r.status, 0) << r.err;
        const json j = json::parse(r.out);
        return std::make_pair(j.at("totalJitterPS").get<double>(), j.at("fit").at("name").get<std::string>());
    };
    const auto [exact, exactName] = tj("--fit exact --density 0.5", "exact.txt");
    const auto [standard, standardName] = tj("", "standard.txt");
    EXPECT_NEAR(exact, truth, 0.003 * truth);
    EXPECT_GT(std::fabs(standard / truth - 1), 0.008);
    EXPECT_EQ(exactName, "exact Gaussian fit, assumed transition density 0.5");
    EXPECT_EQ(standardName, "standard fit");

    // The figures say which fit made them, in text and in the export's last line.
    const CliRun text = cli("analyze " + dir.file("exact.txt") + " --fit exact");
    EXPECT_NE(text.out.find(
                  "Fit:                             exact Gaussian fit, assumed transition density 0.5\n"),
              std::string::npos)
        << text.out;
    ASSERT_EQ(cli("export " + dir.file("exact.txt") + " " + dir.file("exact.csv") + " --fit exact").status,
              0);
    const std::string csv = readFile(dir.file("exact.csv"));
    EXPECT_EQ(csv.substr(csv.find("\r\nFit, ") + 2,
                         csv.find("\r\nBest Estimate Fit, ") - csv.find("\r\nFit, ") - 2),
              "Fit, \"exact Gaussian fit, assumed transition density 0.5\"");
    EXPECT_EQ(cli("analyze " + dir.file("exact.txt") + " --density 0.3").status, 2);
    EXPECT_EQ(cli("analyze " + dir.file("exact.txt") + " --fit density --density 0.3").status, 2);

    // The density fit names itself and gives each edge's density.
    const json density = json::parse(cli("analyze " + dir.file("exact.txt") + " --json --fit density").out);
    EXPECT_EQ(density.at("fit").at("method"), "density");
    EXPECT_EQ(density.at("fit").at("name"), "Gaussian tails, density fitted");
    EXPECT_NEAR(density.at("fit").at("leftDensity").get<double>(), 0.5, 0.2);
    EXPECT_NEAR(density.at("fit").at("rightDensity").get<double>(), 0.5, 0.2);
    EXPECT_NEAR(density.at("totalJitterPS").get<double>(), truth, 0.02 * truth);

    // A run too short for figures has nothing to qualify either, and says why.
    const CliRun few = cli("measure --model QX460 --min-points 10 --json --log " + dir.file("few.txt"));
    const json intervals = json::parse(few.out).at("intervals");
    EXPECT_FALSE(intervals.at("available").get<bool>());
    EXPECT_TRUE(intervals.at("reason").get<std::string>().starts_with(
        "insufficient points measured to calculate Bathtub curve: the left edge got "));
}

// A log name that another program took since it was worked out (two campaigns into one folder) is passed
// over for the next place; what its attempt showed is no fault of the run.
TEST_F(MeasureTest, ALogNameTakenMeanwhileIsNoFaultOfTheRun) {
    MeasureOptions o;
    o.model = "QX460";
    o.setup = defaultSetup(false, "QX460-GPIB");
    writeFile(dir.file("taken.txt"), "another's");
    o.logPlaces = [&] {
        return std::vector<std::function<std::string()>>{[&] { return dir.file("taken.txt"); },
                                                         [&] { return dir.file("kept.txt"); }};
    };
    std::ostringstream err;
    const MeasureOutcome outcome = measureOnce(o, nullptr, err);
    EXPECT_EQ(outcome.status, 0) << err.str();
    EXPECT_EQ(outcome.stored.logPath, dir.file("kept.txt"));
}

// A signal that comes with the run's estimate is taken at the user's turn after the next point, unpaced
// too: an interrupt stops the run there, a request to end the program abandons it there. A run that
// wanted only its estimate ends with it: the instrument measures nothing more.
TEST_F(MeasureTest, WhatComesWithTheEstimateIsTakenAtTheNextTurn) {
    for (const auto& [signal, estimateOnly] : {std::pair{0, true}, {SIGINT, false}, {SIGTERM, false}}) {
        RunBus bus("sim", "", std::nullopt);
        MeasureOptions o;
        o.model = "QX460";
        o.setup = defaultSetup(false, "QX460-GPIB");
        o.logFile = dir.file("run" + std::to_string(signal) + ".txt");
        o.runBus = &bus;
        o.estimateOnly = estimateOnly;
        double atEstimate = 0;
        o.onEstimate = [&, signal = signal](double) {
            atEstimate = bus.bus->stopwatch().seconds();
            if (signal != 0)
                std::raise(signal);
        };
        const RunSignals taken("");
        std::ostringstream err;
        const MeasureOutcome outcome = measureOnce(o, nullptr, err);
        EXPECT_EQ(err.str().find("\nleft    1") != std::string::npos, !estimateOnly) << err.str();
        EXPECT_EQ(err.str().find("\nleft    2"), std::string::npos) << err.str();
        EXPECT_EQ(outcome.aborted, signal == SIGTERM);
        if (estimateOnly) {
            EXPECT_EQ(bus.bus->stopwatch().seconds(), atEstimate);
        }
    }
}

} // namespace
