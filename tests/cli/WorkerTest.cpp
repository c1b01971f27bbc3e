// SPDX-License-Identifier: MIT
// A lab's queue end to end: workers on a simulated bench, killed at random moments and started again, and
// a run read from another process while it measures.
#include "CliRunner.h"
#include "PostgresCluster.h"
#include "ResultStore.h"
#include "Sha256.h"
#include "TextFile.h"

#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>

namespace {

// Six runs: the default bench's three instruments, twice each.
constexpr char kPlan[] =
    "[setup]\nlower = 1e-8\n"
    "[[entry]]\nmodel = \"QX460\"\naddress = 17\nlabels = { lane = \"0\" }\nrepeat = 2\n"
    "[[entry]]\nmodel = \"QX318\"\naddress = 18\nlabels = { lane = \"1\" }\nrepeat = 2\n"
    "[[entry]]\nmodel = \"QX316\"\naddress = 19\nlabels = { lane = \"2\" }\nrepeat = 2\n";

// A quindle-cli process whose standard error the test reads line by line.
struct Child {
    pid_t pid = -1;
    int err = -1;
    std::string partial;
    int readings = 0;
    int killAt = 0; // the reading line it is killed at; 0: never
};

class WorkerTest : public CliTest {
protected:
    void SetUp() override { ::setenv("QUINDLE_TEST_LEASE_MS", "1000", 1); }
    void TearDown() override { ::unsetenv("QUINDLE_TEST_LEASE_MS"); }
};

// Three workers on one queue, SIGKILLed at random readings and started again: each run is stored once,
// done, in its queued row, with its log's own text; the runs of the killed ones were taken over.
TEST_F(WorkerTest, WorkersKilledAtRandomLoseNoRunAndStoreNoneTwice) {
    if (!PostgresCluster::available())
        GTEST_SKIP() << "no PostgreSQL server binaries";
    PostgresCluster cluster;
    const std::string db = cluster.freshDatabase();
    writeFile(dir.file("plan.toml"), kPlan);
    const CliRun queued = cli("campaign plan.toml --queue --db '" + db + "'");
    ASSERT_EQ(queued.status, 0) << queued.err;
    const std::string id = queued.out.substr(0, queued.out.find('\n'));

    std::mt19937 random(7);
    std::vector<Child> workers;
    int started = 0, kills = 0;
    const auto start = [&] {
        const auto [pid, err] = startCli({"worker", "--db", db, "--sim-speed", "40", "--until-empty",
                                          "--logs", ".", "--name", "w" + std::to_string(++started)},
                                         dir.file(""));
        workers.push_back({pid, err, {}, 0, 0});
        workers.back().killAt = kills < 4 ? std::uniform_int_distribution<int>(2, 30)(random) : 0;
    };
    for (int i = 0; i < 3; ++i)
        start();
    std::string said;
    while (!workers.empty()) {
        std::vector<pollfd> fds;
        for (const Child& w : workers)
            fds.push_back({w.err, POLLIN, 0});
        // Bounded: a worker silent for a minute has hung.
        ASSERT_GT(::poll(fds.data(), fds.size(), 60000), 0) << said;
        for (size_t i = 0; i < workers.size(); ++i) {
            Child& w = workers[i];
            char buffer[4096];
            const ssize_t got = fds[i].revents != 0 ? ::read(w.err, buffer, sizeof buffer) : -1;
            if (got < 0)
                continue;
            w.partial.append(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0)));
            for (size_t end; (end = w.partial.find('\n')) != std::string::npos; w.partial.erase(0, end + 1))
                // A line of one of the runs a worker measures at once starts with the run: [c1 e2 r1]
                if (const std::string line =
                        w.partial.substr(w.partial.starts_with("[") ? w.partial.find("] ") + 2 : 0);
                    line.starts_with("left ") || line.starts_with("right "))
                    if (++w.readings == w.killAt) {
                        ::kill(w.pid, SIGKILL);
                        ++kills;
                    }
            if (got == 0) { // it ended: killed, or the queue is empty
                int status = 0;
                ::waitpid(w.pid, &status, 0);
                ::close(w.err);
                const bool killed = WIFSIGNALED(status);
                said += "worker " + std::to_string(w.pid) + (killed ? " killed\n" : " ended\n");
                workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
                if (killed)
                    start();
                break;
            }
        }
    }
    EXPECT_GE(kills, 1);
    const auto store = openResultStore(db);
    const std::vector<StoredMeasurement> runs = store->campaignRuns(std::stoll(id));
    ASSERT_EQ(runs.size(), 6u);
    for (const StoredMeasurement& run : runs) {
        const auto m = store->find(run.id);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->status, StoredStatus::Done) << run.entry << " " << run.repeat;
        EXPECT_EQ(readFile(m->logPath), m->logText);
        EXPECT_EQ(sha256Hex(m->logText), m->logSha256);
        EXPECT_FALSE(m->figures.empty());
    }
    EXPECT_EQ(store->list({}).size(), 6u); // one row a run, no other
    const CliRun listed = cli("results --db '" + db + "' --campaign " + id);
    EXPECT_NE(listed.out.find("6 runs: 6 done"), std::string::npos) << listed.out;
    // Queued again: refused while its runs are stored, and with --resume nothing is left to queue.
    EXPECT_EQ(cli("campaign plan.toml --queue --db '" + db + "'").status, 2);
    const CliRun resumed = cli("campaign plan.toml --queue --resume --db '" + db + "'");
    EXPECT_EQ(resumed.out, id + "\n");
    EXPECT_NE(resumed.err.find("0 of 6 runs queued"), std::string::npos) << resumed.err;
}

// A worker measures different instruments' runs at once, each instrument's one after another in plan
// order; with --jobs 1, every run alone, in plan order.
TEST_F(WorkerTest, AWorkerMeasuresInstrumentsAtOnceEachInPlanOrder) {
    writeFile(dir.file("plan.toml"), kPlan);
    ASSERT_EQ(cli("campaign plan.toml --queue --db q.db").status, 0);
    const CliRun r = cli("worker --db q.db --until-empty --sim-speed 40");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::pair<size_t, size_t>> lines; // each run's first and last line on stderr
    std::istringstream err(r.err);
    size_t n = 0;
    for (std::string line; std::getline(err, line); ++n)
        if (line.starts_with("[c1 "))
            lines.try_emplace(line.substr(4, 5), n, n).first->second.second = n;
    ASSERT_EQ(lines.size(), 6u) << r.err;
    for (const std::string entry : {"e1", "e2", "e3"})
        EXPECT_LT(lines[entry + " r1"].second, lines[entry + " r2"].first) << r.err;
    EXPECT_LT(lines["e2 r1"].first, lines["e1 r1"].second) << r.err;
    EXPECT_LT(lines["e1 r1"].first, lines["e2 r1"].second) << r.err;

    ASSERT_EQ(cli("campaign plan.toml --queue --db alone.db").status, 0);
    const CliRun alone = cli("worker --db alone.db --until-empty --sim-speed max --jobs 1");
    ASSERT_EQ(alone.status, 0) << alone.err;
    std::string order;
    std::istringstream out(alone.out);
    for (std::string line; std::getline(out, line);)
        order += line.substr(0, line.find(')') + 1) + "\n";
    EXPECT_EQ(order, "campaign 1 run (entry 1, repeat 1)\ncampaign 1 run (entry 1, repeat 2)\n"
                     "campaign 1 run (entry 2, repeat 1)\ncampaign 1 run (entry 2, repeat 2)\n"
                     "campaign 1 run (entry 3, repeat 1)\ncampaign 1 run (entry 3, repeat 2)\n");
    EXPECT_EQ(alone.err.find("[c1 "), std::string::npos);
}

// A run measured with a store is there from its start: another process reads its readings grow while it
// runs, then its figures so far once both edges give them, and its whole end in the same row.
TEST_F(WorkerTest, ARunningRunIsSeenGrowingFromAnotherProcess) {
    const std::string db = dir.file("live.db");
    std::vector<size_t> seen; // readings read while the run was running
    std::optional<double> tjSoFar;
    const CliRun r = cliWatching({"measure", "--model", "QX460", "--db", db, "--sim-speed", "10"},
                                 dir.file(""), [&](const std::string& line, pid_t) {
                                     if (!line.starts_with("left ") && !line.starts_with("right "))
                                         return;
                                     const auto m = openStoreForReading(db)->find(1);
                                     if (m && m->status == StoredStatus::Running) {
                                         seen.push_back(m->readings.size());
                                         if (m->figures.count("totalJitterPS") > 0)
                                             tjSoFar = m->figures.at("totalJitterPS");
                                     }
                                 });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen.back(), seen.front()) << r.err;
    const auto m = openStoreForReading(db)->find(1);
    EXPECT_EQ(m->status, StoredStatus::Done);
    EXPECT_GT(m->readings.size(), seen.back());
    // Fitted on fewer points than the end's, near it.
    ASSERT_TRUE(tjSoFar.has_value());
    EXPECT_NEAR(*tjSoFar, m->figures.at("totalJitterPS"), 5);
    EXPECT_NE(*tjSoFar, m->figures.at("totalJitterPS"));
    EXPECT_EQ(m->intervals.count("totalJitterPS"), 1u);
}

} // namespace
