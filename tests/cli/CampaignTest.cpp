// SPDX-License-Identifier: MIT
// quindle-cli campaign end to end on the simulated bench: the plan and its refusals, the logs and stored
// rows a campaign leaves, a failing instrument, Ctrl-C, a kill and --resume, two campaigns in one store.
#include "CampaignPlan.h"
#include "CliRunner.h"
#include "InstrumentModels.h"
#include "PostgresCluster.h"
#include "ResultStore.h"
#include "Sha256.h"
#include "TextFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

// `lanes` entries of the default bench's QX460, lane 0, 1, ..., each `repeat` times.
std::string lanesPlan(int lanes, int repeat = 1, const std::string& extra = {}) {
    std::string plan = "[setup]\nlower = 1e-8\n";
    for (int lane = 0; lane < lanes; ++lane)
        plan += "[[entry]]\nmodel = \"QX460\"\naddress = 17\nlabels = { lane = \"" + std::to_string(lane) +
                "\", temperature = 25 }\nrepeat = " + std::to_string(repeat) + "\n" + extra;
    return plan;
}

class CampaignTest : public CliTest {
protected:
    std::string plan(const std::string& text, const std::string& name = "plan.toml") {
        writeFile(dir.file(name), text);
        return dir.file(name);
    }
    std::vector<StoredMeasurement> rows(const std::string& db = {}) {
        return openResultStore(db.empty() ? dir.file("quindle.db") : db)->list({});
    }
    // The rows in the plan's order of their runs, however their runs were measured at once.
    static std::vector<StoredMeasurement> byRun(std::vector<StoredMeasurement> rows) {
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return std::pair(a.entry, a.repeat) < std::pair(b.entry, b.repeat);
        });
        return rows;
    }
    // Each run of the plan stored at most once, and how many.
    static size_t distinctRuns(const std::vector<StoredMeasurement>& rows) {
        std::set<std::pair<int, int>> runs;
        for (const StoredMeasurement& m : rows)
            EXPECT_TRUE(runs.insert({m.entry, m.repeat}).second) << m.entry << " " << m.repeat;
        return runs.size();
    }
};

TEST_F(CampaignTest, APlanGivesEachEntryItsInstrumentLabelsSetupAndRepeats) {
    const std::string text = R"([setup]
lower = 1e-10
errors = 100
[[entry]]
model = "QX318"
resource = "GPIB0::18::INSTR"
labels = { lane = 3, temperature = 25.5, operator = "ana" }
setup = { errors = 1000, fit = "exact", density = 0.25, retries = 0 }
repeat = 2
[[entry]]
model = "QX460"
setup = { fit = "density" }
)";
    const CampaignPlan p = parseCampaignPlan(text, "p.toml");
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.runs(), 3);
    const CampaignEntry& a = p.entries[0];
    EXPECT_EQ(a.line, 4);
    EXPECT_EQ(a.measure.address, 18);
    EXPECT_EQ(a.measure.resource, "");
    EXPECT_EQ(a.labels, (std::map<std::string, std::string>{
                            {"lane", "3"}, {"operator", "ana"}, {"temperature", "25.5"}}));
    EXPECT_EQ(a.measure.setup.lowerBERLimit, 1e-10);
    EXPECT_EQ(a.measure.setup.errorsPerPoint, 1000);
    EXPECT_EQ(a.measure.setup.retries, 0);
    EXPECT_TRUE(a.measure.fitMethod.exactGaussian);
    EXPECT_EQ(a.measure.fitMethod.transitionDensity, 0.25);
    const CampaignEntry& b = p.entries[1];
    EXPECT_EQ(b.measure.address, 17);
    EXPECT_EQ(b.measure.setup.errorsPerPoint, 100);
    EXPECT_EQ(b.measure.fitMethod, fitMethodNamed("density")); // as measure --fit density
    EXPECT_EQ(p.sha256, sha256Hex(text));

    // A description is the plan's folder's, wherever the campaign runs from.
    const CampaignPlan described = parseCampaignPlan("[[entry]]\nmodel-file = \"tarn-e40.toml\"\n",
                                                     QUINDLE_EXAMPLES_DIR "/models/p.toml");
    EXPECT_EQ(described.entries.at(0).measure.model, "E40");
    EXPECT_EQ(modelOf(described.entries[0].measure).key, std::string("E40 (tarn-e40.toml)"));
}

struct BadPlan {
    const char* name;
    std::string text;
    std::string error; // what() from the plan's name on
};

void PrintTo(const BadPlan& b, std::ostream* out) {
    *out << b.name;
}

class RefusedPlan : public testing::TestWithParam<BadPlan> {};

TEST_P(RefusedPlan, NamesTheFileLineAndReason) {
    const std::string entry = "[[entry]]\nmodel = \"QX460\"\n";
    try {
        parseCampaignPlan(GetParam().text, "p.toml");
        FAIL() << "accepted";
    } catch (const PlanError& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, GetParam().error.size()), GetParam().error) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, RefusedPlan,
    testing::Values(
        BadPlan{"Syntax", "[[entry]]\nmodel = \"QX460\n", "p.toml:2: "},
        BadPlan{"UnknownTopKey", "bus = \"sim\"\n", "p.toml:1: unknown key 'bus'"},
        BadPlan{"UnknownEntryKey", "[[entry]]\nmodel = \"QX460\"\nadress = 17\n",
                "p.toml:3: unknown key 'adress' in entry 1"},
        BadPlan{"UnknownSetupOption", "[setup]\nlowest = 1e-8\n[[entry]]\nmodel = \"QX460\"\n",
                "p.toml:2: unknown setup option 'lowest' in [setup]"},
        BadPlan{"WrongType", "[[entry]]\nmodel = \"QX460\"\naddress = \"17\"\n",
                "p.toml:3: entry 1: 'address' must be a whole number, not a text"},
        BadPlan{"UnknownModel", "[[entry]]\nmodel = \"QX999\"\n",
                "p.toml:2: entry 1: no driver for model 'QX999'"},
        BadPlan{"ModelAndModelFile", "[[entry]]\nmodel = \"QX460\"\nmodel-file = \"e40.toml\"\n",
                "p.toml:3: entry 1: give either 'model' or 'model-file', not both"},
        BadPlan{"ModelFileThatCannotBeRead", "[[entry]]\nmodel-file = \"none.toml\"\n",
                "p.toml:2: entry 1: model-file: none.toml"},
        BadPlan{"AddressOutOfRange", "[[entry]]\nmodel = \"QX460\"\naddress = 31\n",
                "p.toml:3: entry 1: GPIB address 31 is not from 1 to 30"},
        BadPlan{"BadResource", "[[entry]]\nmodel = \"QX460\"\nresource = \"GPIB0::99::INSTR\"\n",
                "p.toml:3: entry 1: resource: "},
        BadPlan{"SetupValueRefused", "[[entry]]\nmodel = \"QX460\"\n\nsetup = { lower = 1e-13 }\n",
                "p.toml:4: setup lower: 1e-13 is not one of the offered values"},
        BadPlan{"SharedSetupValueRefusedAtItsLine", "[setup]\nstep = 11\n[[entry]]\nmodel = \"QX460\"\n",
                "p.toml:2: setup step: 11 is not one of"},
        BadPlan{"LabelNotText", "[[entry]]\nmodel = \"QX460\"\nlabels = { lane = [1] }\n",
                "p.toml:3: entry 1: label 'lane' must be a text or a number, not a list"},
        BadPlan{"RepeatBelowOne", "[[entry]]\nmodel = \"QX460\"\nrepeat = 0\n",
                "p.toml:3: entry 1: repeat 0 is not from 1"},
        BadPlan{"SecondEntryCounted", "[[entry]]\nmodel = \"QX460\"\n[[entry]]\nmodel = \"QX4\"\n",
                "p.toml:4: entry 2: no driver"},
        BadPlan{"UnknownFit", "[[entry]]\nmodel = \"QX460\"\nsetup = { fit = \"exakt\" }\n",
                "p.toml:3: setup option 'fit': the fit is standard, exact or density, not 'exakt'"},
        BadPlan{"DensityWithoutTheExactFit",
                "[[entry]]\nmodel = \"QX460\"\nsetup = { fit = \"density\", density = 0.3 }\n",
                "p.toml:3: setup option 'density': a transition density goes with the exact fit"},
        BadPlan{"NoEntry", "[setup]\nlower = 1e-8\n", "p.toml:1: the plan has no [[entry]]"},
        BadPlan{"TooManyRuns",
                [] {
                    std::string text;
                    for (int i = 0; i < 11; ++i)
                        text += "[[entry]]\nmodel = \"QX460\"\nrepeat = 100000\n";
                    return text;
                }(),
                "p.toml:31: the plan asks for 1100000 runs; a campaign makes at most 1000000"}),
    [](const auto& p) { return std::string(p.param.name); });

// A plan is a regular file of bounded size: a device, a pipe, a folder or a huge file is refused at once.
TEST_F(CampaignTest, APlanThatIsNoSmallRegularFileIsRefusedAtOnce) {
    const std::string fifo = dir.file("pipe.toml"), huge = dir.file("huge.toml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeFile(huge, "# " + std::string(kMaxTextFileBytes, 'x') + "\n");
    for (const std::string& plan : {std::string("/dev/zero"), fifo, dir.file(""), huge}) {
        const CliRun r = cli("campaign " + plan + " --dry-run");
        EXPECT_EQ(r.status, 2) << plan;
        EXPECT_NE(r.err.find(plan + ":0: cannot be read: "), std::string::npos) << r.err;
    }
}

// Three lanes, one of them twice, leave four logs and four rows that trace each to its plan, entry,
// repeat, instrument and log; --resume then measures nothing and stores nothing again.
TEST_F(CampaignTest, LeavesALogAndAStoredRunPerRepeatAndResumesWithoutDuplicates) {
    const std::string p = plan(lanesPlan(2) + "[[entry]]\nmodel = \"QX318\"\naddress = 18\nrepeat = 2\n");
    const CliRun r = cli("campaign " + p + " --logs " + dir.file(""));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<StoredMeasurement> stored = byRun(rows());
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(distinctRuns(stored), 4u);
    for (const StoredMeasurement& m : stored) {
        const auto full = openResultStore(dir.file("quindle.db"))->find(m.id);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->planHash, sha256Hex(readFile(p)));
        EXPECT_EQ(full->status, StoredStatus::Done);
        EXPECT_EQ(full->logSha256, sha256Hex(readFile(full->logPath))) << full->logPath;
        EXPECT_EQ(full->logText, readFile(full->logPath));
        EXPECT_NE(full->instrumentIdentity.find(m.entry == 2 ? "SN318" : "SN460"), std::string::npos);
        EXPECT_EQ(full->connectionType, "simulated");
        EXPECT_FALSE(full->readings.empty());
        EXPECT_GT(full->figures.at("totalJitterPS"), 30);
        EXPECT_LT(full->intervals.at("totalJitterPS").first, full->figures.at("totalJitterPS"));
        EXPECT_LE(full->startedAt, full->endedAt);
        if (m.entry < 2) {
            EXPECT_EQ(full->labels.at("lane"), std::to_string(m.entry));
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("entry3-r2.txt")));
    // The instrument goes on between runs, as a real one does: its repeats differ.
    EXPECT_NE(stored[2].figures.at("totalJitterPS"), stored[3].figures.at("totalJitterPS"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("entry1-lane=0-temperature=25-r1.txt")));

    const CliRun again = cli("campaign " + p + " --logs " + dir.file("") + " --resume");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(again.out, "");
    // Without --resume a plan the store holds runs of is refused before anything is measured.
    const CliRun anew = cli("campaign " + p + " --logs " + dir.file(""));
    EXPECT_EQ(anew.status, 2);
    EXPECT_NE(anew.err.find("already holds 4 of this plan's 4 runs"), std::string::npos) << anew.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("entry3-r2-2.txt")));
    // measure --db records one run outside any campaign into the same store.
    EXPECT_EQ(
        cli("measure --model QX460 --db " + dir.file("quindle.db") + " --log " + dir.file("m.txt")).status,
        0);
    EXPECT_EQ(rows().back().planHash, "");
    EXPECT_EQ(rows().back().logPath, dir.file("m.txt"));
}

// An instrument that fails its entry is stored as failed with its messages; the next entry still runs.
TEST_F(CampaignTest, AFailingInstrumentIsStoredAsFailedAndTheNextEntryRuns) {
    writeFile(dir.file("bench.txt"), "17 QX460\n18 QX318 alignfail\n19 QX316 noanswer after=60\n");
    const std::string p = plan("[[entry]]\nmodel = \"QX318\"\naddress = 18\n[[entry]]\nmodel = \"QX316\"\n"
                               "address = 19\n[[entry]]\nmodel = \"QX318\"\naddress = 20\n"
                               "[[entry]]\nmodel = \"QX460\"\naddress = 17\nlabels = { note = \"a\\nb\" }\n");
    // The dry run finds the instrument missing at 20, and measures and stores nothing.
    const CliRun dry = cli("campaign " + p + " --dry-run --bench " + dir.file("bench.txt"));
    EXPECT_EQ(dry.status, 1);
    EXPECT_NE(dry.out.find("entry 3: QX318 at GPIB address 20: no instrument answered\n"), std::string::npos);
    // A label's line feed is shown escaped, never splitting the entry's line.
    EXPECT_NE(dry.out.find("entry 4 (note=a\\x0Ab): QX460 at GPIB address 17: Corvane"), std::string::npos)
        << dry.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("quindle.db")));
    const CliRun r = cli("campaign " + p + " --bench " + dir.file("bench.txt") + " --logs " + dir.file(""));
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<StoredMeasurement> stored = byRun(rows());
    ASSERT_EQ(stored.size(), 4u) << r.err;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].status, StoredStatus::Failed) << i;
        EXPECT_FALSE(stored[i].messages.empty()) << i;
    }
    EXPECT_EQ(stored[3].status, StoredStatus::Done);
    EXPECT_FALSE(stored[3].figures.empty());
}

// A campaign's run is in the store, growing, as it measures; killed, it stays running, left to its lease by
// a --resume at once; once that lapses, --resume measures it again in its row. SQLite, then PostgreSQL.
TEST_F(CampaignTest, ACampaignKilledMidRunIsMeasuredAgainInItsRowOnceItsLeaseLapses) {
    const std::string p = plan(lanesPlan(3));
    std::optional<PostgresCluster> cluster;
    if (PostgresCluster::available())
        cluster.emplace();
    for (const std::string& db : {dir.file("k.db"), cluster ? cluster->freshDatabase() : dir.file("k2.db")}) {
        bool second = false, killed = false;
        std::vector<size_t> seen; // run 1's readings, read while it was running
        const CliRun r =
            cliWatching({"campaign", p, "--sim-speed", "10", "--db", db, "--logs", dir.file("")},
                        dir.file(""), [&](const std::string& line, pid_t pid) {
                            second = second || line.starts_with("campaign: run 2 of 3");
                            if (second && !killed && line.starts_with("left    3"))
                                killed = ::kill(pid, SIGKILL) == 0;
                            else if (!second && (line.starts_with("left ") || line.starts_with("right ")))
                                if (const auto m = openStoreForReading(db)->find(1);
                                    m && m->status == StoredStatus::Running)
                                    seen.push_back(m->readings.size());
                        });
        ASSERT_TRUE(killed && !seen.empty()) << r.err;
        EXPECT_GT(seen.back(), seen.front()) << r.err;
        const std::string again = "campaign " + p + " --db '" + db + "' --logs " + dir.file("");
        EXPECT_NE(cli(again).err.find("holds 2 of this plan's 3 runs (1 of them being measured by another"),
                  std::string::npos);
        const std::string atOnce = cli(again + " --resume").err;
        EXPECT_NE(atOnce.find("run 2 of 3 (entry 2, repeat 1) is being measured by "), std::string::npos);
        EXPECT_NE(atOnce.find("1 done and stored, 1 measured by another process"), std::string::npos)
            << atOnce;
        // The dead process's lease, renewed into the past: the database's clock, which no test can move.
        openResultStore(db)->renewLease({2, 1}, -1, std::nullopt, {});
        EXPECT_EQ(openResultStore(db)->find(2)->status, StoredStatus::Interrupted);
        const CliRun resumed = cli(again + " --resume");
        EXPECT_NE(resumed.err.find("run 2 stored as measurement 2 in"), std::string::npos) << resumed.err;
        EXPECT_EQ(distinctRuns(rows(db)), 3u);
        EXPECT_TRUE(std::ranges::all_of(rows(db), [](auto& m) { return m.status == StoredStatus::Done; }));
    }
}

// Ctrl-C once: the runs in progress end as planned and are stored, and no other run starts. Twice: they
// are abandoned, logged and stored as abandoned. One instrument, or two measuring at once.
TEST_F(CampaignTest, CtrlCOnceFinishesTheRunsInProgressAndTwiceAbandonsThem) {
    const std::string twoInstruments =
        plan(lanesPlan(1, 2) + "[[entry]]\nmodel = \"QX318\"\naddress = 18\nrepeat = 2\n", "two.toml");
    for (const auto& [p, inProgress] : {std::pair{plan(lanesPlan(2)), 1u}, std::pair{twoInstruments, 2u}})
        for (const int interrupts : {1, 2}) {
            const std::string db =
                dir.file("ctrlc" + std::to_string(interrupts) + "-" + std::to_string(inProgress) + ".db");
            int sent = 0;
            const CliRun r =
                cliWatching({"campaign", p, "--sim-speed", "20", "--db", db, "--logs", dir.file("")},
                            dir.file(""), [&](const std::string& line, pid_t pid) {
                                const bool first = sent == 0 && line.find("left    2") != std::string::npos;
                                const bool second = sent == 1 && interrupts == 2 &&
                                                    line.starts_with("Interrupted: the campaign stops");
                                if (first || second) {
                                    ::kill(pid, SIGINT);
                                    ++sent;
                                }
                            });
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err.find("run 2 of"), std::string::npos) << r.err;
            const std::vector<StoredMeasurement> stored = rows(db);
            ASSERT_EQ(stored.size(), inProgress) << r.err;
            for (const StoredMeasurement& m : stored) {
                EXPECT_EQ(m.status, interrupts == 1 ? StoredStatus::Done : StoredStatus::Abandoned);
                EXPECT_EQ(m.figures.empty(), interrupts == 2);
                EXPECT_TRUE(std::filesystem::exists(m.logPath));
            }
        }
    // --resume measures the abandoned run again, in its row's place, and the run not measured.
    const CliRun resumed = cli("campaign " + plan(lanesPlan(2)) + " --db " + dir.file("ctrlc2-1.db") +
                               " --resume --logs " + dir.file(""));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(distinctRuns(rows(dir.file("ctrlc2-1.db"))), 2u);
    for (const StoredMeasurement& m : rows(dir.file("ctrlc2-1.db")))
        EXPECT_EQ(m.status, StoredStatus::Done) << m.entry;
}

// A run's lines on standard error when runs go at once, by run: "[run N] " taken off. Every other line is
// the campaign's own.
std::map<int, std::vector<std::string>> linesByRun(const std::string& err) {
    std::map<int, std::vector<std::string>> byRun;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        int number = 0;
        if (std::sscanf(line.c_str(), "[run %d] ", &number) == 1)
            byRun[number].push_back(line.substr(line.find("] ") + 2));
        else
            EXPECT_TRUE(line.starts_with("campaign: ")) << line;
    }
    return byRun;
}

// Three instruments measured at once store what one run at a time stores: the same rows, figures and
// logs, run by run, as each instrument goes its own way whatever the others do. An instrument's runs keep
// the plan's order, one at a time, and every line of a run comes whole, with its prefix.
TEST_F(CampaignTest, InstrumentsMeasuredAtOnceStoreWhatOneAtATimeStores) {
    const std::string p = plan(lanesPlan(1, 2) + "[[entry]]\nmodel = \"QX318\"\naddress = 18\n" +
                               "[[entry]]\nmodel = \"QX316\"\nresource = \"GPIB0::19::INSTR\"\n" +
                               "[[entry]]\nmodel = \"QX460\"\naddress = 17\nlabels = { lane = \"1\" }\n");
    std::map<std::string, CliRun> runs;
    for (const std::string folder : {"one", "all"}) {
        std::filesystem::create_directory(dir.file(folder));
        runs[folder] =
            cli("campaign " + p + " --logs " + dir.file(folder) + (folder == "one" ? " --jobs 1" : ""));
        ASSERT_EQ(runs[folder].status, 0) << runs[folder].err;
    }
    const auto one = byRun(rows(dir.file("one/quindle.db"))), all = byRun(rows(dir.file("all/quindle.db")));
    ASSERT_EQ(all.size(), 5u);
    ASSERT_EQ(one.size(), 5u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(std::pair(all[i].entry, all[i].repeat), std::pair(one[i].entry, one[i].repeat));
        EXPECT_EQ(all[i].status, StoredStatus::Done);
        EXPECT_EQ(all[i].figures, one[i].figures) << i;
        EXPECT_EQ(all[i].labels, one[i].labels);
        const auto a = openResultStore(dir.file("all/quindle.db"))->find(all[i].id);
        const auto b = openResultStore(dir.file("one/quindle.db"))->find(one[i].id);
        EXPECT_EQ(a->logText, b->logText) << i;
        EXPECT_EQ(a->logText, readFile(a->logPath));
    }
    // The runs of 17 (1, 2 and 5) one after another; 18's and 19's beside the first.
    const std::string& err = runs["all"].err;
    const auto at = [&err](const std::string& text) { return err.find(text); };
    EXPECT_LT(at("[run 3] campaign: run 3 of 5"), at("[run 1] campaign: run 1 stored as"));
    EXPECT_LT(at("[run 4] campaign: run 4 of 5"), at("[run 1] campaign: run 1 stored as"));
    EXPECT_LT(at("[run 1] campaign: run 1 stored as"), at("[run 2] campaign: run 2 of 5"));
    EXPECT_LT(at("[run 2] campaign: run 2 stored as"), at("[run 5] campaign: run 5 of 5"));
    EXPECT_NE(at("[run 5] campaign: run 5 stored as"), std::string::npos);
    // Each run's lines are those it shows when alone: as many measured points.
    const auto points = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("left ") || l.starts_with("right ");
        });
    };
    const std::map<int, std::vector<std::string>> byRunAll = linesByRun(err);
    std::map<int, std::vector<std::string>> byRunOne;
    std::istringstream alone(runs["one"].err);
    int number = 0;
    for (std::string line; std::getline(alone, line);) {
        std::sscanf(line.c_str(), "campaign: run %d of 5", &number);
        byRunOne[number].push_back(line);
    }
    ASSERT_EQ(byRunAll.size(), 5u);
    for (const auto& [run, lines] : byRunAll)
        EXPECT_EQ(points(lines), points(byRunOne[run])) << run;
}

// A queued campaign's runs go at once as its workers take them: --jobs has nothing to bound there.
TEST_F(CampaignTest, JobsOutsideOneToSixtyFourOrForAQueueIsAUsageError) {
    for (const char* jobs : {"0", "65", "two"})
        EXPECT_EQ(cli("campaign " + plan(lanesPlan(1)) + " --jobs " + jobs).status, 2) << jobs;
    EXPECT_EQ(cli("campaign " + plan(lanesPlan(1)) + " --jobs 2 --queue --db " + dir.file("q.db")).status, 2);
}

// Two campaigns at once into one SQLite file: every run of both is there.
TEST_F(CampaignTest, TwoCampaignsAtOnceShareOneStore) {
    const std::string a = plan(lanesPlan(4), "a.toml"), b = plan(lanesPlan(3, 2), "b.toml");
    const std::string db = dir.file("shared.db");
    std::vector<pid_t> children;
    for (const std::string& p : {a, b}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::freopen("/dev/null", "w", stderr);
            ::freopen("/dev/null", "w", stdout);
            ::execl(QUINDLE_CLI, QUINDLE_CLI, "campaign", p.c_str(), "--db", db.c_str(), "--logs",
                    dir.file("").c_str(), "--sim-speed", "200", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(rows(db).size(), 10u);
}

// Two instruments at once, each job on a connection of its own.
TEST_F(CampaignTest, RunsAgainstAPostgreSQLServer) {
    if (!PostgresCluster::available())
        GTEST_SKIP() << "no PostgreSQL server binaries";
    PostgresCluster cluster;
    const std::string db = cluster.freshDatabase();
    const std::string p = plan(lanesPlan(2) + "[[entry]]\nmodel = \"QX318\"\naddress = 18\nrepeat = 2\n");
    const CliRun r = cli("campaign " + p + " --db '" + db + "' --logs " + dir.file(""));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(distinctRuns(rows(db)), 4u);
}

// A server that stops answering (its backends stopped while run 1 measures) holds run 1 up for the bound
// only, or a second after Ctrl-C or a request to end: its heartbeat or end gives up, saying why, and it is
// stored over a new connection or stays running, its log kept; run 2 is stored over a new connection.
TEST_F(CampaignTest, AFrozenServerHoldsARunUpOnlyForTheBoundOrAStop) {
    if (!PostgresCluster::available())
        GTEST_SKIP() << "no PostgreSQL server binaries";
    PostgresCluster cluster;
    for (const auto& [signal, boundMs, why, run1] :
         {std::tuple{0, "500", "no answer within 0.5 s; the connection is given up", "done"},
          std::tuple{SIGINT, "600000", "given up at a request to stop", "done"},
          std::tuple{SIGTERM, "600000", "given up at a request to stop", "abandoned"}}) {
        const std::string db = cluster.freshDatabase();
        ::setenv("QUINDLE_TEST_STORE_TIMEOUT_MS", boundMs, 1);
        std::unique_ptr<FrozenBackends> frozen;
        const CliRun r = cliWatching(
            {"campaign", plan(lanesPlan(2)), "--sim-speed", "20", "--db", db, "--logs", dir.file("")},
            dir.file(""), [&](const std::string& line, pid_t pid) {
                if (!frozen && line.starts_with("left    2")) {
                    frozen = std::make_unique<FrozenBackends>(cluster.backends(db));
                    if (signal != 0)
                        ::kill(pid, signal);
                }
            });
        ::unsetenv("QUINDLE_TEST_STORE_TIMEOUT_MS");
        frozen.reset();
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        const bool stored = r.err.find("campaign: run 1 stored as") != std::string::npos;
        EXPECT_NE(r.out.find("repeat 1 (lane=0, temperature=25): " + std::string(run1)), std::string::npos);
        const std::vector<StoredMeasurement> kept = byRun(rows(db));
        ASSERT_EQ(kept.size(), signal == 0 ? 2u : 1u); // run 2 stored, or never started after a stop
        EXPECT_EQ(kept[0].status, stored ? (signal == SIGTERM ? StoredStatus::Abandoned : StoredStatus::Done)
                                         : StoredStatus::Running);
        EXPECT_TRUE(std::filesystem::remove(dir.file("entry1-lane=0-temperature=25-r1.txt"))); // kept
    }
}

// A logs folder or a store that cannot be written is found before anything is measured, not once every
// run has failed to keep what it measured.
TEST_F(CampaignTest, AFolderOrStoreThatCannotBeWrittenIsRefusedBeforeMeasuring) {
    // Root writes anywhere permission bits allow nothing: a folder that takes no file from anyone.
    const std::string locked = ::geteuid() == 0 ? "/sys" : dir.file("locked");
    if (::geteuid() != 0)
        ::mkdir(locked.c_str(), 0555);
    const std::string p = plan(lanesPlan(1));
    std::vector<std::pair<std::string, std::string>> cases = {
        {"campaign " + p + " --logs " + locked, "--logs: Permission denied: " + locked + "\n"},
        {"measure --model QX460 --log " + locked + "/m.txt",
         "--log: Permission denied: " + locked + "/m.txt\n"},
    };
    std::unique_ptr<PostgresCluster> cluster;
    if (PostgresCluster::available()) {
        cluster = std::make_unique<PostgresCluster>();
        const std::string db = cluster->freshDatabase();
        openResultStore(db);
        const std::string reader = "'" + cluster->readOnlyUrl(db) + "'";
        cases.push_back({"campaign " + p + " --logs " + dir.file("") + " --db " + reader,
                         "permission denied for table measurements"});
    }
    for (const auto& [command, refusal] : cases) {
        const CliRun r = cli(command);
        EXPECT_EQ(r.status, 2) << command << "\n" << r.err;
        EXPECT_NE(r.err.find(refusal), std::string::npos) << command << "\n" << r.err;
        EXPECT_EQ(r.err.find("left    1"), std::string::npos) << command; // nothing measured
    }
}

} // namespace
