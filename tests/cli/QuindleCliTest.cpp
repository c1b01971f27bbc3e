// SPDX-License-Identifier: MIT
// quindle-cli end to end: output, JSON, exit status, export, and speed on full tables.
#include "CliRunner.h"
#include "ExampleGoldens.h"
#include "LogFile.h"
#include "NumberFormat.h"
#include "SetupLists.h"
#include "TempDir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kExample10G = QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt";
const std::string kExample2G5 = QUINDLE_EXAMPLES_DIR "/eye-2G5-rj4ps-dj40ps.txt";

using QuindleCliTest = CliTest;

// Labels are padded to one column, so these exact substrings break when a label or its padding
// changes.
TEST_F(QuindleCliTest, AnalyzePrintsTheResultsPageFigures) {
    const CliRun r = cli("analyze " + kExample10G);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Results for BER:                 1.00E-12\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Frequency (Hz):                  1.0000E10\n"), std::string::npos);
    EXPECT_NE(r.out.find("Num Points Left:                 6\n"), std::string::npos);
    EXPECT_NE(r.out.find("Measurement Time:                0:00:23"), std::string::npos);
    EXPECT_NE(r.out.find("TJ (ps):"), std::string::npos);
    // At the default limit of 1e-12 the fit reaches 4.32 decades below the lowest left BER; with
    // --limit 1e-14 below it reaches two decades further, 6.32, and that much extrapolation is
    // warned about on standard error.
    EXPECT_NE(r.out.find("Extrapolated left (decades):     4.32\n"), std::string::npos);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    // Only "42." is pinned, so the last digits of the interval bound may move without breaking
    // this.
    EXPECT_NE(r.out.find("95 % interval TJ (ps):           42."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(conservative: from the fewest errors each point of a file can have had)"),
              std::string::npos);
    const CliRun deep = cli("analyze " + kExample10G + " --limit 1e-14");
    EXPECT_EQ(deep.status, 0);
    EXPECT_NE(
        deep.err.find(
            "warning: The fit extrapolates 6.32 decades below the lowest BER measured on the left edge"),
        std::string::npos)
        << deep.err;
}

// Every figure under its own name: a swapped or missing key shows as a figure off its golden value.
TEST_F(QuindleCliTest, JsonCarriesEveryFigurePointAndMessage) {
    // The second golden entry is the 2.5 GHz example, as the Frequency check below confirms.
    const ExampleGolden& golden = kExampleGoldens[1];
    const CliRun r = cli("analyze " + std::string(QUINDLE_EXAMPLES_DIR "/") + golden.file + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // Each golden figure is read by its own key, so a renamed key throws from at() and a swapped
    // one fails against its golden value.
    for (const auto& [name, value] : golden.figures)
        EXPECT_PRED2(matchesGolden, j.at(name).get<double>(), value) << name;
    EXPECT_TRUE(j.at("messages").empty());
    // These setup keys are only required to exist; their values are not pinned here.
    for (const char* key : {"bitPeriodPS", "optimumBER", "upperBERLimit", "lowerBERLimit", "minPointsPerEdge",
                            "maxAccumTimeSec", "errorsPerPoint", "extrapolationLimitIndex"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j.at("Frequency").get<double>(), 2.5e9);
    EXPECT_EQ(j.at("stepSizePS").get<int>(), 2);
    EXPECT_EQ(j.at("elapsedTime").get<std::string>(), "0:11:52");
    // Each interval holds its figure, and the same data gives the same interval.
    const auto& intervals = j.at("intervals");
    // Each interval is a pair whose bounds lie strictly below and above the figure it belongs to.
    for (const char* figure :
         {"totalJitterPS", "deterministicJitterPS", "randomJitterSigmaPS", "eyeOpeningPS"}) {
        const auto range = intervals.at(figure).get<std::vector<double>>();
        ASSERT_EQ(range.size(), 2u) << figure;
        EXPECT_LT(range[0], j.at(figure).get<double>()) << figure;
        EXPECT_GT(range[1], j.at(figure).get<double>()) << figure;
    }
    EXPECT_TRUE(intervals.at("conservative").get<bool>());
    // A second run on the same file must give identical intervals, so any run-to-run variation in
    // how they are computed fails here.
    EXPECT_EQ(nlohmann::json::parse(
                  cli("analyze " + std::string(QUINDLE_EXAMPLES_DIR "/") + golden.file + " --json").out)
                  .at("intervals"),
              intervals);
    // At 2.5 GHz the bit period is 400 ps, so the crossing lies half a period, 200 ps, before
    // EyeCenter.
    EXPECT_NEAR(j.at("eyeCrossingPS").get<double>(), j.at("EyeCenter").get<double>() - 200, 1e-9);
    ASSERT_EQ(j.at("leftEdgePoints").size(), 7u);
    // The first left point and the last of the seven right points are compared exactly against the
    // values written in the log.
    EXPECT_EQ(j.at("leftEdgePoints")[0], nlohmann::json::parse("[-156, 0.00026998]"));
    EXPECT_EQ(j.at("rightEdgePoints")[6], nlohmann::json::parse("[168, 4.4e-10]"));
}

// Both fits side by side whichever the user chose: the chosen one is the top level's own, the other fit's
// TJ is the other model's, and the difference beyond the interval is said once, with the figures.
// Whichever fit makes the figures, JSON and text carry it, the other one, and the best estimate with its
// assumptions and intervals; the note names the fit that made the figures; a dual-Dirac eye warns of
// nothing.
TEST_F(QuindleCliTest, JsonAndTextCarryEveryFitTheBestEstimateAndWhatTheyMean) {
    // Filled on both passes; the second pass overwrites the standard and exact entries, so the
    // checks after the loop see the values from the --fit exact run.
    std::map<std::string, double> tj;
    for (const char* fit : {"standard", "exact"}) {
        SCOPED_TRACE(fit);
        const auto j = nlohmann::json::parse(cli("analyze " + kExample10G + " --json --fit " + fit).out);
        const auto& fits = j.at("fits");
        // The fit chosen with --fit is the one whose TJ and intervals also appear at the top
        // level.
        EXPECT_EQ(fits.at(fit).at("totalJitterPS"), j.at("totalJitterPS"));
        EXPECT_EQ(fits.at(fit).at("intervals"), j.at("intervals"));
        for (const char* each : {"standard", "exact"}) {
            EXPECT_EQ(fits.at(each).at("fit").at("method"), each);
            EXPECT_EQ(fits.at(each).at("intervals").at("covers"), "counting noise only");
            tj[each] = fits.at(each).at("totalJitterPS").get<double>();
        }
        const auto& best = fits.at("best");
        // Whichever fit was chosen, the best estimate comes from the density fit and has
        // intervals.
        EXPECT_EQ(best.at("fit").at("method"), "density");
        EXPECT_TRUE(best.at("intervals").at("available").get<bool>());
        EXPECT_TRUE(best.at("assumptions").get<std::string>().starts_with("each edge a Gaussian tail"));
        tj["best"] = best.at("totalJitterPS").get<double>();
        for (const char* edge : {"left", "right"})
            for (const char* key : {"chiSquare", "dof", "pValue"})
                EXPECT_TRUE(j.at("goodnessOfFit").at(edge).at(key).is_number()) << edge << key;
        EXPECT_TRUE(j.at("fitWarnings").empty()) << j.at("fitWarnings");
        const std::string note = j.at("fitNotes").at(0).get<std::string>();
        // The note's opening names the chosen fit, and for exact it also names the assumed
        // transition density of 0.5.
        EXPECT_TRUE(note.starts_with(std::string("the ") +
                                     (fit == std::string("standard")
                                          ? "standard fit reads TJ "
                                          : "exact Gaussian fit, assumed transition density 0.5 reads TJ ")))
            << note;
        EXPECT_TRUE(note.ends_with(" above the best estimate (Gaussian tails, density fitted)")) << note;

        // The text report is produced by a separate run, so the text and JSON outputs must agree
        // on the note and the best TJ.
        const std::string text = cli("analyze " + kExample10G + " --fit " + fit).out;
        EXPECT_NE(text.find("\nBest estimate:                   Gaussian tails, density fitted\n"),
                  std::string::npos);
        // The best TJ is expected formatted by formatGrouped with two decimals, the way the text
        // report prints it.
        EXPECT_NE(text.find("\nBest estimate TJ (ps):           " + formatGrouped(tj["best"], 2) + ", 95 % "),
                  std::string::npos);
        EXPECT_NE(text.find("\nNote:                            " + note + "\n"), std::string::npos);
        EXPECT_EQ(text.find("Warning:"), std::string::npos);
    }
    // The standard TJ still matches the golden value of the 10G example.
    EXPECT_PRED2(matchesGolden, tj["standard"], kExampleGoldens[0].figures.at("totalJitterPS"));
    // The example's eye: 10 Gb/s, RJ 2 ps, dual-Dirac DJ 15 ps, TJ 42.35 ps at 1e-12. The standard fit
    // reads it high.
    for (const char* fit : {"exact", "best"})
        EXPECT_NEAR(tj[fit], 42.35, 0.1) << fit;
    // The standard fit must read at least 0.4 ps above the true 42.35, i.e. above 42.75 ps, while
    // exact and best stay within 0.1 ps of it.
    EXPECT_GT(tj["standard"], 42.35 + 0.4);
}

TEST_F(QuindleCliTest, LimitRecalculatesAtThePickedBer) {
    const auto at12 = nlohmann::json::parse(cli("analyze " + kExample10G + " --json").out);
    const CliRun r = cli("analyze " + kExample10G + " --json --limit 1.0e-14");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto at14 = nlohmann::json::parse(r.out);
    EXPECT_EQ(at14.at("extrapolationLimit").get<double>(), 1e-14);
    EXPECT_EQ(at14.at("extrapolationLimitIndex").get<int>(), 11);
    // A lower BER reaches further into the tails, so TJ at 1e-14 must exceed TJ at 1e-12.
    EXPECT_GT(at14.at("totalJitterPS").get<double>(), at12.at("totalJitterPS").get<double>());
}

TEST_F(QuindleCliTest, WarningsAreShownButAreNotErrors) {
    const std::string path = dir.file("scattered.txt");
    // The left edge's BERs go 1E-03, 1E-08, 1E-04, 1E-10 in file order while the right edge falls
    // steadily; exactly one message, about the left curve, is expected.
    writeFile(path, crlf({"Frequency:",          "10000000000", "EyeWidth:",      "84",
                          "EyeCenter:",          "0",           "stepSizePS:",    "1",
                          "extrapolationLimit:", "1E-12",       "lowerBERLimit:", "1E-10",
                          "Left Edge:",          "4",           "-42 , 1E-03",    "-41 , 1E-08",
                          "-40 , 1E-04",         "-39 , 1E-10", "Right Edge:",    "3",
                          "42 , 1E-03",          "41 , 1E-06",  "40 , 1E-09"}));
    const CliRun r = cli("analyze " + path + " --json");
    EXPECT_EQ(r.status, 0);
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.at("messages").size(), 1u);
    EXPECT_TRUE(
        j.at("messages")[0].get<std::string>().starts_with("Coeff of Determination for left curve is: "));
    // The warning is written once to standard error, matches the JSON message word for word, and
    // leaves the exit status at 0.
    EXPECT_EQ(r.err, j.at("messages")[0].get<std::string>() + "\n");
}

TEST_F(QuindleCliTest, ErrorMessagesGoToStderrInOrderAndFail) {
    const CliRun r = cli("analyze " + dir.file("missing.txt"));
    EXPECT_EQ(r.status, 1);
    // A missing file yields three errors in this order: the read failure, then the zero frequency
    // and zero bit period of the record left empty.
    EXPECT_EQ(r.err, "Error in Data file operation: File not found: " + dir.file("missing.txt") +
                         "\nFound invalid frequency value: 0\nFound invalid bitPeriod value: 0\n");
}

// What is not a log file is refused at once: a device that never ends, a pipe that nobody writes to.
TEST_F(QuindleCliTest, AnalyzeRefusesDevicesAndPipesAtOnce) {
    const std::string fifo = dir.file("pipe");
    // A FIFO with no writer blocks any open for reading and /dev/zero never ends, so the
    // one-second bound holds only if the file type is checked before any read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        const auto start = std::chrono::steady_clock::now();
        const CliRun r = cli("analyze " + path);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("Error in Data file operation: Not a regular file: " + path + "\n"))
            << r.err;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
    }
}

TEST_F(QuindleCliTest, UsageErrorsExitWithTwo) {
    // Exit status 2 covers no command, no file, an unknown command, a limit of 1e-15, a limit that
    // is no number and an empty limit.
    EXPECT_EQ(cli("").status, 2);
    EXPECT_EQ(cli("analyze").status, 2);
    EXPECT_EQ(cli("frobnicate x").status, 2);
    EXPECT_EQ(cli("analyze " + kExample10G + " --limit 1e-15").status, 2);
    EXPECT_EQ(cli("analyze " + kExample10G + " --limit soon").status, 2);
    EXPECT_EQ(cli("analyze " + kExample10G + " --limit ''").status, 2);
    const CliRun density = cli("analyze " + kExample10G + " --fit exact --density 2");
    EXPECT_EQ(density.status, 2);
    // The range in the message is printed with six decimals, 0.010000 to 1.000000.
    EXPECT_TRUE(density.err.starts_with("--density: Value 2 not in range 0.010000 to 1.000000\n"))
        << density.err;
    EXPECT_EQ(cli("--help").status, 0);
}

TEST_F(QuindleCliTest, ExportWritesCsvAndNeverReplacesIt) {
    const std::string csv = dir.file("results.csv");
    CliRun r = cli("export " + kExample10G + " " + csv);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string written = readFile(csv);
    EXPECT_TRUE(written.starts_with("BER Quindle Measurement Results Data\r\n"));
    // Lines end in CRLF; the "04, Left, " row is a data row of the left edge.
    EXPECT_NE(written.find("\r\n04, Left, "), std::string::npos);

    // A second export onto the same name fails with status 1 and leaves the first file byte for
    // byte as it was.
    r = cli("export " + kExample10G + " " + csv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error in save to CSV file operation: File already exists: " + csv + "\n");
    EXPECT_EQ(readFile(csv), written);

    // A missing folder is named in the error, not the file inside it.
    r = cli("export " + kExample10G + " " + dir.file("no/such/dir/out.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error in save to CSV file operation: Folder does not exist: " +
                         dir.file("no/such/dir") + "\n");
}

// An export must never leave a file that looks like a complete result: not of a log that could not be
// read, and not when the program is killed while writing (here by the file size limit).
TEST_F(QuindleCliTest, ExportLeavesNoFileThatLooksComplete) {
    const std::string csv = dir.file("out.csv");
    // A log that cannot be read ends the export before any CSV is created.
    CliRun r = cli("export " + dir.file("missing.txt") + " " + csv);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Nothing exported: " + dir.file("missing.txt") + " was not read\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(csv));

    // ulimit -f 0 sets the file size limit to zero, so the first byte written raises SIGXFSZ and
    // ends the process; the CSV must not exist under its final name afterwards.
    const std::string command = "sh -c 'ulimit -f 0; exec " + std::string(QUINDLE_CLI) + " export " +
                                kExample10G + " " + csv + "' 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(csv));
}

// A fit whose curves do not cross the extrapolation limit on both edges has no figures in any output:
// analyze says so and fails, its text, JSON and summary row hold none, and export writes nothing.
TEST_F(QuindleCliTest, AFitWithoutBothIntersectsHasNoFiguresAnywhere) {
    const std::string log = readFile(kExample10G);
    const std::string key = "extrapolationLimit:\r\n1E-12\r\n";
    const std::string at3 = dir.file("at1e-3.txt");
    // Raising the limit from 1E-12 to 0.001 leaves both fitted curves starting below it, so
    // neither edge has an intersect.
    writeFile(at3, std::string(log).replace(log.find(key), key.size(), "extrapolationLimit:\r\n0.001\r\n"));
    const std::string reason = "the fitted curve starts below the extrapolation limit on both edges";

    const std::string summary = dir.file("summary.csv");
    const CliRun r = cli("analyze " + at3 + " --summary " + summary);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No jitter figures: " + reason + "\n");
    // Each figure keeps its label but has an empty value in the text report.
    for (const char* empty :
         {"\nTJ (ps):                         \n", "\nLeft Intersect (UI):             \n",
          "\nEye Opening (ps):                \n"})
        EXPECT_NE(r.out.find(empty), std::string::npos) << empty << r.out;
    const std::string csv = readFile(summary);
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    // In the summary row the frequency is filled and the figure columns after it are empty.
    EXPECT_TRUE(row.starts_with(at3 + ",10000000000,,,,,")) << row;
    EXPECT_NE(row.find(",No jitter figures: " + reason + "\r\n"), std::string::npos) << row;

    const auto j = nlohmann::json::parse(cli("analyze " + at3 + " --json").out);
    // JSON figures are null, not zero, and the reason is carried beside them.
    for (const char* figure : {"totalJitterPS", "deterministicJitterPS", "eyeOpeningUI", "leftIntersectUI"})
        EXPECT_TRUE(j.at(figure).is_null()) << figure;
    EXPECT_EQ(j.at("jitterFigures").at("reason"), reason);

    const CliRun exported = cli("export " + at3 + " " + dir.file("out.csv"));
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.err, "No jitter figures: " + reason + "\nNothing exported\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
}

// Control characters from a file (an escape sequence in the elapsed time, in a value that is no number)
// reach the terminal as visible escapes, never as codes that move the cursor or recolour it.
TEST_F(QuindleCliTest, ControlCharactersFromALogShowAsEscapes) {
    const std::string log = readFile(kExample10G);
    const std::string time = "elapsedTime:\r\n0:00:23\r\n";
    const std::string escaped = dir.file("escaped.txt");
    writeFile(escaped, std::string(log).replace(log.find(time), time.size(),
                                                "elapsedTime:\r\n\x1b[2J\xC2\x9B"
                                                "2J\xFF\r\n"));
    const std::string point = dir.file("point.txt");
    // Replaces the 11 characters of "0.000743725" in a point's value with an escape sequence, so
    // the "is not a number" error quotes control bytes.
    writeFile(point, std::string(log).replace(log.find("0.000743725"), 11, "\x1b]0;x\x07"));
    const CliRun r = cli("analyze " + escaped + " " + point);
    EXPECT_NE(r.out.find("Measurement Time:                \\x1B[2J\\u009B2J\\xFF\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("'\\x1B]0;x\\x07' is not a number"), std::string::npos) << r.err;
    // None of the three raw bytes may reach either stream.
    EXPECT_EQ((r.out + r.err).find_first_of("\x1b\x9b\xff"), std::string::npos);
}

// A file name the system refuses is said for what it is, before anything is measured or analysed.
TEST_F(QuindleCliTest, UnusableNewFileNamesSayWhy) {
    // A symlink named loop that points to itself, so any path through it fails with a loop error.
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    // A 300-character file name exceeds the 255-byte name limit of common Linux file systems.
    const std::string tooLong = dir.file(std::string(300, 'x'));
    const std::pair<std::string, std::string> cases[] = {
        {"analyze " + kExample10G + " --summary " + tooLong, "--summary: File name too long: " + tooLong},
        {"measure --model QX460 --log " + dir.file("loop/log.txt"),
         "--log: Symbolic links go round in a loop on the way to " + dir.file("loop/log.txt")}};
    for (const auto& [args, message] : cases) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message + "\n");
    }
}

TEST_F(QuindleCliTest, OutputThatCannotBeWrittenFails) {
    for (const std::string& args : {"analyze " + kExample10G, "analyze " + kExample10G + " --json",
                                    std::string("probe --model QX318 --address 18")}) {
        // Writes to /dev/full fail with ENOSPC; WIFEXITED turns a death by signal into -1, so only
        // a normal exit with status 1 passes.
        const int raw =
            std::system((std::string(QUINDLE_CLI) + " " + args + " >/dev/full 2>/dev/null").c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << args;
    }
}

TEST_F(QuindleCliTest, FullTablesAreAnalysedWhole) {
    // 201 points a side: a wide, slow edge sampled every 0.3 ps.
    MeasurementRecord record;
    record.Frequency = 2.5e9;
    record.EyeWidth = 300;
    record.setup = defaultSetup(false, "");
    record.setup.lowerBERLimit = 1e-12;
    record.leftPointCount = record.rightPointCount = kPointTableRows;
    // q runs from 1.6 in steps of 0.03, and the BER is the Gaussian tail 0.5·erfc(q/√2); for the
    // 201 rows named above that is about 5.5e-2 at q 1.6 down to about 1.5e-14 at q 7.6, with left
    // positions from -150 to -90 ps and right from 150 to 90 ps.
    for (int i = 0; i < kPointTableRows; ++i) {
        const double q = 1.6 + i * 0.03;
        const double ber = 0.5 * std::erfc(q / std::sqrt(2.0));
        record.leftEdgePoints[i][0] = -150 + i * 0.3;
        record.leftEdgePoints[i][1] = ber;
        record.rightEdgePoints[i][0] = 150 - i * 0.3;
        record.rightEdgePoints[i][1] = ber;
    }
    const std::string path = dir.file("full.txt");
    RecordingMessenger messages;
    WriteLogFile(record, path, messages);
    // Writing the log must raise no message, or the analysis below would not be of this table.
    ASSERT_TRUE(messages.messages().empty());

    // How long it takes is measured by the benchmarks, not here.
    const CliRun r = cli("analyze " + path + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // All 201 left points reach the JSON, none dropped.
    EXPECT_EQ(nlohmann::json::parse(r.out).at("leftEdgePoints").size(), 201u);
}

TEST_F(QuindleCliTest, ProbeTalksToEachSimulatedInstrument) {
    // The second case names the simulated bus explicitly; the first and third leave the bus to its
    // default.
    for (const char* args : {"--model QX460 --address 17", "--bus sim --model QX318 --address 18",
                             "--model QX316 --address 19"}) {
        const auto start = std::chrono::steady_clock::now();
        const CliRun r = cli(std::string("probe ") + args);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Auto align at BER 0.001: aligned"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Frequency (Hz): 1.0000E10"), std::string::npos);
        EXPECT_NE(r.out.find("Eye width (ps): 74.39"), std::string::npos);
        // Virtual time: minutes of instrument waiting take no real time.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
        // The QX316 gives no reading at all for an accumulation that did not reach its error count in
        // time, as at the eye centre: said as what it is, and no failure.
        const bool qx316 = std::string(args).find("QX316") != std::string::npos;
        EXPECT_EQ(r.status, 0) << args << r.out;
        // Only the third model's run prints the no-errors reading, and it still exits 0.
        EXPECT_EQ(r.out.find("Accumulated BER at 1 ps: no errors within 10 s") != std::string::npos, qx316)
            << r.out;
    }
}

// The bench served over TCP by one process and measured as a LAN instrument by another; the served clock
// and the measuring program's waits and time-outs run at one test speed-up, so a run takes a fraction of
// a second. An instrument that falls silent ends the run with exit 1 and its log kept.
TEST_F(QuindleCliTest, MeasuresTheBenchServedOverTcp) {
    const std::string bench = dir.file("bench.txt");
    writeFile(bench, "17 QX460\n18 QX460 noanswer after=60\n19 QX460 garbage after=40\n");
    ::setenv("QUINDLE_TEST_SPEEDUP", "50", 1);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Port 0 lets the system pick a free port; the child sends its standard output into the pipe
    // so the parent can read the served resources.
    const pid_t server = ::fork();
    if (server == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::execl(QUINDLE_CLI, QUINDLE_CLI, "serve-bench", "--port", "0", "--bench", bench.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string served;
    char c;
    // Reads one byte at a time until "Serving" has appeared; the address lines are expected before
    // it.
    while (served.find("Serving") == std::string::npos && ::read(pipeFds[0], &c, 1) == 1)
        served += c;
    // Skips 12 characters, the length of "address 17: " for a two-digit address, and takes the
    // rest of that line; an address not announced gives an empty string.
    const auto resourceOf = [&](int address) {
        const size_t at = served.find("address " + std::to_string(address) + ": ");
        return at == std::string::npos ? std::string()
                                       : served.substr(at + 12, served.find('\n', at) - at - 12);
    };
    ASSERT_EQ(resourceOf(17).rfind("TCPIP0::127.0.0.1::", 0), 0u) << served;

    const CliRun local = cli("measure --model QX460 --json --log " + dir.file("local.txt"));
    const CliRun lan =
        cli("measure --model QX460 --json --resource " + resourceOf(17) + " --log " + dir.file("lan.txt"));
    EXPECT_EQ(lan.status, 0) << lan.err;
    const double tj = nlohmann::json::parse(lan.out).at("totalJitterPS").get<double>();
    // The same simulated eye measured over the LAN must give a TJ within 1 % of the one measured
    // on the local bus.
    EXPECT_NEAR(tj, nlohmann::json::parse(local.out).at("totalJitterPS").get<double>(), 0.01 * tj);

    const CliRun silent =
        cli("measure --model QX460 --resource " + resourceOf(18) + " --log " + dir.file("silent.txt"));
    EXPECT_EQ(silent.status, 1);
    // The message names the silent resource and the 5 s time-out.
    EXPECT_NE(silent.err.find("The instrument did not answer (" + resourceOf(18) + ", 5 s)"),
              std::string::npos)
        << silent.err;
    // A failed measurement keeps the log written so far.
    EXPECT_TRUE(std::filesystem::exists(dir.file("silent.txt")));
    const CliRun garbled =
        cli("measure --model QX460 --resource " + resourceOf(19) + " --log " + dir.file("garbled.txt"));
    EXPECT_EQ(garbled.status, 1);
    EXPECT_NE(garbled.err.find("' is not a number"), std::string::npos) << garbled.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("garbled.txt")));
    ::unsetenv("QUINDLE_TEST_SPEEDUP");
    ::kill(server, SIGINT);
    int raw = 0;
    ::waitpid(server, &raw, 0);
    ::close(pipeFds[0]);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    // A resource that cannot be read is a usage error that says why.
    const CliRun wrong = cli("probe --model QX460 --resource TCPIP0::host::x::SOCKET");
    EXPECT_EQ(wrong.status, 2);
    // A resource whose port is not a whole number is a usage error, exit 2, naming the port as
    // given.
    EXPECT_EQ(wrong.err, "--resource: resource TCPIP0::host::x::SOCKET: port 'x' is not a whole number\n");
}

TEST_F(QuindleCliTest, ProbeOfTheWrongModelShowsTheReply) {
    // The simulated instrument at address 17 answers as a different model, and its identity reply
    // appears in the error.
    const CliRun r = cli("probe --bus sim --model QX318 --address 17");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(
        "Invalid Device ID: Corvane Technologies, QX460,SN46000117,FW1.8\r\nA QX318 gives "))
        << r.err;
    EXPECT_NE(r.out.find("Not connected"), std::string::npos);
}

TEST_F(QuindleCliTest, ProbeWithoutSystemVisa) {
    // The VISA library cannot be loaded; the error carries the loader's own message and shows the
    // LAN resource forms that need no library.
    const CliRun r = cli("probe --bus visa=libno-such-visa.so --model QX460 --address 17");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "Initialize Error: Could not open a VISA Resource Manager\r\nlibno-such-visa.so: cannot open "
        "shared object file: No such file or directory\r\nAn instrument on a LAN needs none: "
        "TCPIP0::HOST::gpib0,ADDRESS::INSTR through a LAN-GPIB gateway, or TCPIP0::HOST::5025::SOCKET.\n");
}

TEST_F(QuindleCliTest, ProbeOnABenchFile) {
    const std::string bench = dir.file("bench.txt");
    // Lines starting with # are skipped; address 7 runs at 2.5e9, giving a bit period of 400 ps.
    writeFile(bench, "# a slower eye, and broken ones\n7 QX318 rate=2.5e9 rj=4 dj=40\n8 QX318 alignfail\n"
                     "9 QX316 gatenever\n");
    CliRun r = cli("probe --model QX318 --address 7 --bench " + bench);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Bit period (ps): 400.00"), std::string::npos) << r.out;
    r = cli("probe --model QX318 --address 8 --bench " + bench);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Failed QX318 Clk/Data Auto Align\n");
    // A gate that never closes fails inside the edge too, where errors are expected.
    r = cli("probe --model QX316 --address 9 --bench " + bench);
    EXPECT_EQ(r.status, 1) << r.out;
}

TEST_F(QuindleCliTest, ProbeUsageErrors) {
    // Each of these is a usage error with status 2: an unknown model, address 31, no address, an
    // unknown bus, and a bench file given together with the visa bus.
    EXPECT_EQ(cli("probe --model QX999 --address 17").status, 2);
    EXPECT_EQ(cli("probe --model QX318 --address 31").status, 2);
    EXPECT_EQ(cli("probe --model QX318").status, 2);
    EXPECT_EQ(cli("probe --bus usb --model QX318 --address 18").status, 2);
    EXPECT_EQ(cli("probe --bus visa --bench x --model QX318 --address 18").status, 2);
    const std::string bad = dir.file("bad-bench.txt");
    writeFile(bad, "17 QX999\n");
    const CliRun r = cli("probe --model QX318 --address 17 --bench " + bad);
    EXPECT_EQ(r.status, 2);
    // The bench line number counts from 1.
    EXPECT_EQ(r.err, "bench line 1: unknown model 'QX999' (QX318, QX460 or QX316)\n");
}

} // namespace

namespace {

TEST_F(QuindleCliTest, ABatchAnalysesEveryFileAndSummarisesEachInOneRow) {
    // The comma forces CSV quoting and the space forces shell quoting on the command line below.
    const std::string odd = dir.file("lane 3, hot.txt"); // a name the CSV must quote
    writeFile(odd, readFile(kExample2G5));
    const std::string missing = dir.file("missing.txt");
    const std::string summary = dir.file("summary.csv");
    const CliRun r = cli("analyze " + kExample10G + " '" + odd + "' " + missing + " --summary " + summary);
    // A failed file does not stop the batch; the other files are still analysed and summarised.
    EXPECT_EQ(r.status, 1); // one file failed, and the batch went on past it
    EXPECT_NE(r.out.find("== " + odd + "\n"), std::string::npos) << r.out;
    const std::string csv = readFile(summary);
    std::vector<std::string> rows;
    // Splits on CRLF; a final piece without a CRLF would not become a row.
    for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
        rows.push_back(csv.substr(at, end - at));
    // One header row and one row per file, the failed file included.
    ASSERT_EQ(rows.size(), 4u) << csv;
    EXPECT_TRUE(rows[0].starts_with("File,Frequency (Hz),TJ (ps),DJ (ps),RJ sigma (ps),Eye opening (ps),"));
    EXPECT_TRUE(
        rows[1].starts_with(kExample10G + ",10000000000,42.8821675490505,12.5385816982622,2.18925455965025,"))
        << rows[1];
    EXPECT_NE(rows[1].find(",6,7,"), std::string::npos);
    EXPECT_NE(rows[1].find(",conservative,standard fit,yes,"), std::string::npos) << rows[1];
    EXPECT_TRUE(rows[2].starts_with("\"" + odd + "\",2500000000,")) << rows[2];
    // The failed file's row has its name, 20 commas of empty fields, then "no" and the error.
    EXPECT_TRUE(rows[3].starts_with(missing + std::string(20, ',') + "no,Error in Data file operation: "))
        << rows[3];

    // The summary is never replaced: a second batch onto it is refused before anything is analysed.
    const CliRun again = cli("analyze " + kExample10G + " --summary " + summary);
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(again.out.empty());
    EXPECT_EQ(readFile(summary), csv);

    // With several files and --json the output is one array, in command-line order.
    const CliRun json = cli("analyze " + kExample10G + " " + kExample2G5 + " --json");
    EXPECT_EQ(json.status, 0) << json.err;
    const auto reports = nlohmann::json::parse(json.out);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].at("file").get<std::string>(), kExample2G5);
    EXPECT_EQ(reports[1].at("Frequency").get<double>(), 2.5e9);
}

} // namespace
