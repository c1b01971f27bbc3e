// SPDX-License-Identifier: MIT
// quindle-cli results on a real SQLite store filled with the example logs' measurements.
#include "CliRunner.h"
#include "ResultStore.h"
#include "ResultsCommand.h"
#include "TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

const std::string kExample10G = QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt";
const std::string kExample2G5 = QUINDLE_EXAMPLES_DIR "/eye-2G5-rj4ps-dj40ps.txt";

// SetUp analyses each example log through the CLI and stores the result, so ids and tj hold the
// three measurements in insertion order and tests address them as [0] to [2].
class ResultsCliTest : public CliTest {
protected:
    void SetUp() override {
        db = dir.file("quindle.db");
        auto store = openResultStore(db);
        // lane 0 at two temperatures, from the 10G log; lane 1 from the 2.5G log.
        for (const auto& [log, lane, temperature] :
             {std::tuple{kExample10G, "0", "85"}, {kExample10G, "0", "25"}, {kExample2G5, "1", "25"}}) {
            const CliRun r = cli("analyze " + log + " --json");
            ASSERT_EQ(r.status, 0) << r.err;
            const auto j = nlohmann::json::parse(r.out);
            StoredMeasurement m;
            m.labels = {{"lane", lane}, {"temperature", temperature}};
            // The day of month becomes 01, 02, 03 in insertion order, so a --since on the second
            // day matches the last two.
            m.startedAt = "2026-12-0" + std::to_string(ids.size() + 1) + "T05:06:20.123Z";
            m.instrumentIdentity = "QUINDLE,QX460,0,1.0";
            m.logText = readFile(log);
            // The lane 1 log is stored with every CR removed, so writing it back must give LF-only
            // lines, not CRLF.
            if (lane == std::string("1")) // a log whose lines end in LF alone is written back as it is too
                m.logText.erase(std::remove(m.logText.begin(), m.logText.end(), '\r'), m.logText.end());
            for (const char* name :
                 {"totalJitterPS", "deterministicJitterPS", "randomJitterSigmaPS", "eyeOpeningPS"}) {
                m.figures[name] = j.at(name).get<double>();
                // The interval bounds are copied from the JSON pair for each of the four figures.
                m.intervals[name] = {j["intervals"][name][0].get<double>(),
                                     j["intervals"][name][1].get<double>()};
            }
            m.readings = {{"left", 0, -20.5, 1e-4, "delta", "ok", 0.5, {}, {}}};
            m.fit = "Gaussian tails, density fitted";
            ids.push_back(store->add(m));
            tj.push_back(m.figures["totalJitterPS"]);
        }
    }
    std::string db;
    std::vector<int64_t> ids;
    std::vector<double> tj;
};

TEST_F(ResultsCliTest, ListsFilteredMeasurementsAsJsonCsvAndTable) {
    const CliRun all = cli("results --db " + db + " --json");
    ASSERT_EQ(all.status, 0) << all.err;
    const auto j = nlohmann::json::parse(all.out);
    ASSERT_EQ(j.size(), 3u);
    // Results are listed in insertion order, so the third entry is lane 1.
    EXPECT_EQ(j[2].at("id").get<int64_t>(), ids[2]);
    EXPECT_EQ(j[2].at("labels").at("lane"), "1");
    EXPECT_EQ(j[2].at("status"), "done");
    EXPECT_EQ(j[2].at("fit"), "Gaussian tails, density fitted");
    EXPECT_EQ(j[2].at("totalJitterPS").get<double>(), tj[2]);

    // Two --where filters must both hold: only the second measurement is lane 0 at 25.
    const CliRun lane0at25 = cli("results --db " + db + " --where lane=0 --where temperature=25 --json");
    ASSERT_EQ(nlohmann::json::parse(lane0at25.out).size(), 1u) << lane0at25.out;
    EXPECT_EQ(nlohmann::json::parse(lane0at25.out)[0].at("id").get<int64_t>(), ids[1]);
    EXPECT_EQ(nlohmann::json::parse(cli("results --db " + db + " --since 2026-12-02 --json").out).size(), 2u);

    const std::string csv = dir.file("out.csv");
    ASSERT_EQ(cli("results --db " + db + " --where lane=1 --figure TJ --csv " + csv).status, 0);
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.17g", tj[2]);
    // The header lists id, status, startedAt and fit, then each label, then the figure with its
    // Low and High bounds.
    EXPECT_EQ(readFile(csv).substr(0, readFile(csv).find('\r')),
              "id,status,startedAt,fit,lane,temperature,totalJitterPS,totalJitterPSLow,totalJitterPSHigh");
    const std::string row = readFile(csv).substr(readFile(csv).find('\n') + 1);
    // rfind at position 0 is a starts-with check; the fit is quoted because it contains a comma.
    EXPECT_EQ(row.rfind(std::to_string(ids[2]) +
                            ",done,2026-12-03T05:06:20.123Z,\"Gaussian tails, density fitted\",1,25,",
                        0),
              0u)
        << row;
    // stod reads the number right after the temperature, the TJ field.
    EXPECT_DOUBLE_EQ(std::stod(row.substr(row.find(",25,") + 4)), tj[2]);
    // An existing CSV is never replaced: status 1 and the old contents remain.
    const CliRun again = cli("results --db " + db + " --csv " + csv);
    EXPECT_EQ(again.status, 1); // never replaces the file
    EXPECT_NE(readFile(csv).find("totalJitterPSHigh"), std::string::npos);

    const CliRun table = cli("results --db " + db + " --figure RJ --figure EYE");
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("RJ sigma (ps)"), std::string::npos) << table.out;
    // Only the figures asked for with --figure appear as columns.
    EXPECT_EQ(table.out.find("TJ (ps)"), std::string::npos);
    EXPECT_NE(table.out.find("lane"), std::string::npos);
    EXPECT_NE(table.out.find("  Gaussian tails, density fitted  "), std::string::npos) << table.out;
}

TEST_F(ResultsCliTest, ShowsOneAndWritesItsLogBackForAnalyze) {
    const CliRun show = cli("results show " + std::to_string(ids[2]) + " --db " + db);
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("Instrument:            QUINDLE,QX460,0,1.0"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("Label lane:            1"), std::string::npos);
    EXPECT_NE(show.out.find("left  0      -20.5"), std::string::npos);

    const std::string log = dir.file("back.txt");
    ASSERT_EQ(cli("results --db " + db + " log " + std::to_string(ids[2]) + " " + log).status, 0);
    std::string lfOnly = readFile(kExample2G5);
    lfOnly.erase(std::remove(lfOnly.begin(), lfOnly.end(), '\r'), lfOnly.end());
    // The log comes back exactly as stored, LF-only.
    EXPECT_EQ(readFile(log), lfOnly);
    const CliRun analyzed = cli("analyze " + log + " --json");
    EXPECT_EQ(nlohmann::json::parse(analyzed.out).at("totalJitterPS").get<double>(), tj[2]);
    // Writing the first measurement's log onto the existing file is refused and leaves the file
    // unchanged.
    EXPECT_EQ(cli("results --db " + db + " log " + std::to_string(ids[0]) + " " + log).status, 1);
    EXPECT_EQ(readFile(log), lfOnly);
}

// Labels are written by anyone who writes to the store: a spreadsheet never runs them, and a line feed
// never splits a row of the table.
TEST_F(ResultsCliTest, LabelsNeitherRunInASpreadsheetNorSplitARow) {
    StoredMeasurement m;
    // A field starting with = or - gets an apostrophe in front; one holding quotes or a line feed
    // is quoted with its quotes doubled.
    m.labels = {{"=cmd", "=HYPERLINK(\"x\")\nsecond"}, {"lane", "-2+3"}};
    m.startedAt = "2026-12-05T05:06:20.123Z";
    m.figures["totalJitterPS"] = -1.5;
    openResultStore(db)->add(m);
    const std::string csv = dir.file("labels.csv");
    ASSERT_EQ(cli("results --db " + db + " --figure TJ --csv " + csv).status, 0);
    const std::string text = readFile(csv);
    EXPECT_NE(text.find(",'=cmd,"), std::string::npos) << text;
    EXPECT_NE(text.find(",\"'=HYPERLINK(\"\"x\"\")\nsecond\",'-2+3,"), std::string::npos) << text;
    EXPECT_NE(text.find(",-1.5,"), std::string::npos) << text;
    const CliRun table = cli("results --db " + db);
    // Four stored measurements and one more line give five line feeds only if the label's line
    // feed is printed as \x0A.
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 5) << table.out;
    EXPECT_NE(table.out.find("=HYPERLINK(\"x\")\\x0Asecond"), std::string::npos) << table.out;
}

TEST_F(ResultsCliTest, BadInputSaysWhatAndExitsNonZero) {
    // 3000 bytes of text, so the store refuses to open it as a database.
    writeFile(dir.file("notes.txt"), std::string(3000, 'n'));
    const struct {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"show 99", 1, "holds no measurement 99"},
        {"--where lane", 1, "--where: 'lane' is not LABEL=VALUE"},
        {"--since yesterday", 1, "--since: 'yesterday' is not a UTC date"},
        {"--figure XJ", 1, "--figure: 'XJ' is no figure"},
        {"--figure best.best.TJ", 1, "--figure: 'best.best.TJ' is no figure"},
        {"--figure BEST.tj", 0, ""},
        {"plot --x lane --figure TJ " + dir.file("plot.svg"), 1, "as .png or .pdf"},
        {"plot --x voltage --figure TJ " + dir.file("plot.png"), 1, "Nothing to plot"},
        {"--bogus", 2, ""},
    };
    // Each case's message must appear on standard error; for an empty message any output passes.
    for (const auto& c : cases) {
        const CliRun r = cli("results --db " + db + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_NE(cli("results --db " + dir.file("notes.txt")).err.find("is not a database"), std::string::npos);
    const CliRun missing = cli("results --db " + dir.file("missing.db"));
    EXPECT_EQ(missing.status, 1);
    // A query on a missing store fails with status 1 and creates no file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.db"))); // never created by a query
}

TEST_F(ResultsCliTest, PlotsAFigureAgainstALabelIntoPngAndPdf) {
    for (const std::string file : {"tj.png", "tj.pdf"}) {
        const CliRun r =
            cli("results plot --x temperature --figure TJ --group lane --db " + db + " " + dir.file(file));
        EXPECT_EQ(r.status, 0) << r.err;
        // The PNG signature and the PDF header both hold the format's name in bytes 1 to 3.
        EXPECT_EQ(readFile(dir.file(file)).substr(1, 3), file.back() == 'g' ? "PNG" : "PDF");
    }
}

// The plotting program is looked for beside quindle-cli; without it only the plot fails.
TEST_F(ResultsCliTest, APlotWithoutThePlottingProgramBesideFailsAlone) {
    // A copy of the CLI alone in a directory has no plotting program beside it, so only the plot
    // step can fail.
    std::filesystem::create_directory(dir.file("alone"));
    std::filesystem::copy_file(QUINDLE_CLI, dir.file("alone/quindle-cli"));
    const std::string command = dir.file("alone/quindle-cli") +
                                " results plot --x temperature --figure TJ --db " + db + " " +
                                dir.file("tj.png") + " 2>" + dir.file("err");
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(readFile(dir.file("err")), "Cannot draw the plot: the plotting program " +
                                             dir.file("alone/quindle-plot") + " is missing\n");
}

TEST(ResultsQueryTest, SinceTakesADateOrATimeAsTheStoreWritesIt) {
    const std::pair<std::string, std::string> good[] = {
        {"2026-12-09", "2026-12-09T00:00:00.000Z"},
        {"2026-12-09T05:06", "2026-12-09T05:06:00.000Z"},
        {"2026-12-09 05:06:20", "2026-12-09T05:06:20.000Z"},
        {"2026-12-09T05:06:20.123Z", "2026-12-09T05:06:20.123Z"},
    };
    // Each accepted form is widened to the store's form: T separator, seconds, milliseconds and a
    // Z.
    for (const auto& [given, normal] : good)
        EXPECT_EQ(normalizedSince(given), normal) << given;
    // Refused: month 13, hour 24, trailing text, day-first order and a time zone offset.
    for (const char* bad :
         {"2026-13-01", "2026-12-09T24:00", "2026-12-09X", "09.12.2026", "2026-12-09T05:06:20+01"})
        EXPECT_THROW(normalizedSince(bad), std::invalid_argument) << bad;
    // Splits at the first =, so the value may itself hold =; an empty label is refused.
    EXPECT_EQ(parseWhere("a=b=c"), (std::pair<std::string, std::string>{"a", "b=c"}));
    EXPECT_THROW(parseWhere("=x"), std::invalid_argument);
}

} // namespace
