// SPDX-License-Identifier: MIT
// The results store on real databases: SQLite files in a temporary folder and a throwaway PostgreSQL
// cluster, through the same tests.
#include "FigurePlotData.h"
#include "PostgresCluster.h"
#include "PostgresConnection.h"
#include "ResultStore.h"
#include "SqliteConnection.h"
#include "StoreSchema.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// One cluster for the whole program, started when a test first needs it and stopped at the end, also when
// tests fail.
PostgresCluster* cluster() {
    static std::unique_ptr<PostgresCluster> shared =
        PostgresCluster::available() ? std::make_unique<PostgresCluster>() : nullptr;
    return shared.get();
}

StoredMeasurement sampleMeasurement(const std::string& lane, const std::string& temperature, int entry) {
    StoredMeasurement m;
    m.planHash = "c0ffee";
    m.entry = entry;
    m.repeat = 1;
    m.labels = {{"lane", lane}, {"temperature", temperature}};
    m.status = StoredStatus::Failed;
    m.messages = {"second", "first"};
    m.model = "QX460";
    m.instrumentIdentity = "QUINDLE,QX460,0,1.0";
    m.connectionType = "simulated";
    m.address = "17";
    m.fit = "standard fit";
    m.host = "bench-1";
    m.startedAt = "2026-12-09T05:06:" + std::to_string(10 + entry) + ".123Z";
    m.logSha256 = "ab12";
    m.logText = "log\r\ntext\r\n";
    m.reportJson = "{\"x\":1}";
    m.figures = {{"totalJitterPS", 23.456789012345678}, {"randomJitterSigmaPS", 1.0 / 3.0}};
    m.intervals = {{"totalJitterPS", {22.5, 24.25}}};
    m.readings = {{"right", 0, 50.5, 1e-3, "delta", "ok", 0.25, {}, {}},
                  {"left", 1, -12.125, 2.5e-12, "accumulated", "pass", 1.5, 10.0, 4e12},
                  {"left", 0, -14.0, 1e-13, "delta", "ok", 0.5, 1.0, 1e13}};
    return m;
}

class StoreTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "SQLite") {
            m_url = m_dir.file("quindle.db");
            return;
        }
        if (cluster() == nullptr)
            GTEST_SKIP() << "PostgreSQL 15's server programs are not installed in "
                         << PostgresCluster::binaries;
        m_url = cluster()->freshDatabase();
    }
    std::unique_ptr<SqlConnection> connect() {
        if (GetParam() == "SQLite")
            return std::make_unique<SqliteConnection>(m_url);
        return std::make_unique<PostgresConnection>(m_url);
    }

    TempDir m_dir;
    std::string m_url;
};

TEST_P(StoreTest, AddedMeasurementsComeBackWholeAndFiltered) {
    auto store = openResultStore(m_url);
    StoredMeasurement later = sampleMeasurement("1", "25", 5);
    later.status = StoredStatus::Abandoned;
    later.figures.clear();
    const int64_t laterId = store->add(later);
    const StoredMeasurement m = sampleMeasurement("0", "25", 3);
    const int64_t id = store->add(m);
    store->add(sampleMeasurement("0", "85", 4));
    EXPECT_NE(id, laterId);

    const auto found = store->find(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->labels, m.labels);
    EXPECT_EQ(found->figures, m.figures); // doubles exactly
    EXPECT_EQ(found->intervals, m.intervals);
    EXPECT_EQ(found->logText, m.logText);
    EXPECT_EQ(found->reportJson, m.reportJson);
    EXPECT_EQ(found->startedAt, m.startedAt);
    EXPECT_EQ(found->instrumentIdentity, m.instrumentIdentity);
    EXPECT_EQ(found->model, "QX460");
    EXPECT_EQ(found->status, StoredStatus::Failed);
    EXPECT_EQ(found->messages, m.messages);
    ASSERT_EQ(found->readings.size(), 3u);
    EXPECT_EQ(found->readings[0].index, 0); // left edge first, in order
    EXPECT_EQ(found->readings[1].ber, 2.5e-12);
    EXPECT_EQ(found->readings[1].kind, "accumulated");
    EXPECT_EQ(found->readings[2].edge, "right");
    EXPECT_FALSE(store->find(id + 100));

    EXPECT_FALSE(store->holdsEntry("c0ffee", 3, 1)); // stored as failed: a resume measures it again
    EXPECT_FALSE(store->holdsEntry("c0ffee", 3, 0));
    EXPECT_FALSE(store->holdsEntry("other", 3, 1));

    const auto ids = [&store](const StoreFilter& filter) {
        std::vector<int64_t> out;
        for (const StoredMeasurement& s : store->list(filter))
            out.push_back(s.id);
        return out;
    };
    EXPECT_EQ(ids({}), (std::vector<int64_t>{id, id + 1, laterId})); // oldest first
    EXPECT_EQ(ids({{{"lane", "0"}}, ""}), (std::vector<int64_t>{id, id + 1}));
    EXPECT_EQ(ids({{{"lane", "0"}, {"temperature", "25"}}, ""}), (std::vector<int64_t>{id}));
    EXPECT_EQ(ids({{{"lane", "2"}}, ""}), (std::vector<int64_t>{}));
    EXPECT_EQ(ids({{}, "2026-12-09T05:06:14.123Z"}), (std::vector<int64_t>{id + 1, laterId}));
    const auto listed = store->list({{{"lane", "1"}}, ""});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].status, StoredStatus::Abandoned);
    EXPECT_EQ(listed[0].labels, later.labels);
    EXPECT_EQ(listed[0].messages, later.messages);
    EXPECT_TRUE(listed[0].figures.empty());
    EXPECT_EQ(store->list({{{"lane", "0"}}, ""})[0].intervals, m.intervals);
}

// Rows go in a hundred to a statement: a measurement with more than that of each kind, and a last
// statement of fewer, keeps every row.
TEST_P(StoreTest, AMeasurementWithHundredsOfRowsOfEachKindComesBackWhole) {
    StoredMeasurement m = sampleMeasurement("0", "25", 1);
    m.readings.clear();
    for (int i = 0; i < 250; ++i)
        m.readings.push_back({i < 150 ? "left" : "right", i % 150, -40.0 + i / 8.0, std::ldexp(1.0, -i),
                              i % 3 ? "delta" : "accumulated", "ok " + std::to_string(i), i / 4.0,
                              i % 5 ? std::optional<double>(i) : std::nullopt,
                              i % 5 ? std::optional<double>(std::ldexp(1.0, i)) : std::nullopt});
    m.messages.clear();
    for (int i = 0; i < 201; ++i) {
        m.messages.push_back("message " + std::to_string(200 - i));
        m.labels["key " + std::to_string(i)] = "value " + std::to_string(i);
        m.figures["figure " + std::to_string(i)] = i / 7.0;
        m.intervals["figure " + std::to_string(i)] = {i / 8.0, i / 6.0};
    }
    auto store = openResultStore(m_url);
    const auto found = store->find(store->add(m));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->messages, m.messages);
    EXPECT_EQ(found->labels, m.labels);
    EXPECT_EQ(found->figures, m.figures);
    EXPECT_EQ(found->intervals, m.intervals);
    const auto row = [](const StoredReading& r) {
        return std::tuple(r.edge, r.index, r.delayPS, r.ber, r.kind, r.verdict, r.seconds, r.errors, r.bits);
    };
    ASSERT_EQ(found->readings.size(), m.readings.size());
    for (size_t i = 0; i < m.readings.size(); ++i)
        EXPECT_EQ(row(found->readings[i]), row(m.readings[i])) << i;
}

TEST_P(StoreTest, AFailedAddLeavesNothingOfIt) {
    auto store = openResultStore(m_url);
    store->add(sampleMeasurement("0", "25", 1));
    StoredMeasurement broken = sampleMeasurement("1", "25", 2);
    broken.readings.push_back(broken.readings[0]); // the same reading twice: refused after the first rows
    EXPECT_THROW(store->add(broken), StoreError);
    StoredMeasurement again = sampleMeasurement("0", "25", 1);
    again.status = StoredStatus::Done;
    store->add(again); // the failed run measured again takes its place
    EXPECT_TRUE(store->holdsEntry("c0ffee", 1, 1));
    EXPECT_THROW(store->add(again), StoreError); // a done run is stored once
    EXPECT_EQ(store->list({}).size(), 1u);
    EXPECT_EQ(connect()->query("SELECT count(*) FROM labels")[0][0], SqlValue(int64_t{2}));
    EXPECT_EQ(connect()->query("SELECT count(*) FROM readings")[0][0], SqlValue(int64_t{3}));
    EXPECT_NE(openResultStore(m_url)->add(sampleMeasurement("1", "25", 2)), 0);
}

TEST_P(StoreTest, TwoWritersAtOnceOnANewStoreLoseNothing) {
    constexpr int perWriter = 15;
    std::string failed[2]; // a writer's exception, kept for the test rather than ending the program
    const auto writer = [this, &failed](int first, int slot) {
        try {
            auto store = openResultStore(m_url);
            for (int i = first; i < first + perWriter; ++i)
                store->add(sampleMeasurement(std::to_string(first), "25", i));
        } catch (const std::exception& e) {
            failed[slot] = e.what();
        }
    };
    std::thread a(writer, 0, 0), b(writer, 100, 1);
    a.join();
    b.join();
    EXPECT_EQ(failed[0] + failed[1], "");
    auto store = openResultStore(m_url);
    EXPECT_EQ(store->list({{{"lane", "0"}}, ""}).size(), size_t{perWriter});
    EXPECT_EQ(store->list({{{"lane", "100"}}, ""}).size(), size_t{perWriter});
}

TEST_P(StoreTest, AnOlderStoreIsUpgradedInPlaceAndANewerOneRefused) {
    {
        // SQLite: the file the first release wrote; PostgreSQL: its tables as the first step makes them.
        auto db = connect();
        if (GetParam() == "SQLite") {
            const std::string sql = readFile(QUINDLE_STORE_TEST_DIR "/store-schema-1.sql");
            for (size_t at = 0, end; (end = sql.find(";\n", at)) != std::string::npos; at = end + 2)
                db->query(sql.substr(at, end - at));
        } else {
            db->query("CREATE TABLE schema_version (version BIGINT NOT NULL)");
            db->query("INSERT INTO schema_version VALUES (1)");
            for (const std::string& statement : schemaStep(1, db->dialect()))
                db->query(statement);
        }
    }
    // Runs stored before the store said which fit made their figures: their reports say, in an older
    // spelling or in none the program writes.
    const std::pair<const char*, const char*> reports[] = {
        {R"({"fit": {"method": "exact", "transitionDensity": 0.3, "name": "exact Gaussian fit, transition density 0.3"}})",
         "exact Gaussian fit, assumed transition density 0.3"},
        {R"({"fit": {"method": "exact", "transitionDensity": 7, "name": "x\r\ny"}})", ""},
    };
    std::vector<int64_t> fitted;
    for (const auto& [report, name] : reports) {
        auto db = connect();
        fitted.push_back(std::get<int64_t>(db->query(
            "INSERT INTO measurements (plan_hash, entry, repeat_number, status, instrument_identity, "
            "connection_type, address, software_version, host, started_at, ended_at, log_path, "
            "log_sha256) VALUES ('', 0, 0, 'done', '', '', '', '', '', '2026-11-30T11:00:00.000Z', "
            "'', '', '') RETURNING id")[0][0]));
        db->query("INSERT INTO logs VALUES ($1, 'log', $2)", {fitted.back(), std::string(report)});
    }
    auto store = openResultStore(m_url);
    for (size_t i = 0; i < fitted.size(); ++i) {
        EXPECT_EQ(store->find(fitted[i])->fit, reports[i].second);
        EXPECT_EQ(store->find(fitted[i])->model, ""); // stored before the model was
    }
    const int64_t id = store->add(sampleMeasurement("0", "25", 1));
    EXPECT_EQ(store->find(id)->labels.at("lane"), "0");
    EXPECT_EQ(store->find(id)->fit, "standard fit");
    if (GetParam() == "SQLite") {
        const auto old = store->find(1);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->status, StoredStatus::Abandoned);
        EXPECT_EQ(old->fit, ""); // a report that names no fit
        EXPECT_EQ(old->logText, "old log");
        EXPECT_EQ(old->intervals.at("totalJitterPS"), (std::pair{30.5, 32.0}));
        EXPECT_EQ(old->readings.at(0).delayPS, -10.5);
        EXPECT_EQ(store->list({{{"lane", "3"}}, ""}).size(), 1u);
    }
    EXPECT_EQ(connect()->query("SELECT version FROM schema_version")[0][0],
              SqlValue(int64_t{presentSchemaVersion}));
    // The step to version 2 indexed the labels.
    const std::string indexes = GetParam() == "SQLite"
                                    ? "SELECT count(*) FROM sqlite_master WHERE name = 'labels_key_value'"
                                    : "SELECT count(*) FROM pg_indexes WHERE indexname = 'labels_key_value'";
    EXPECT_EQ(connect()->query(indexes)[0][0], SqlValue(int64_t{1}));

    connect()->query("UPDATE schema_version SET version = $1", {int64_t{presentSchemaVersion + 1}});
    try {
        openResultStore(m_url);
        FAIL() << "a newer store was opened";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()), store->description() + " was written by a newer Quindle (schema " +
                                             std::to_string(presentSchemaVersion + 1) +
                                             "); this one reads up to schema " +
                                             std::to_string(presentSchemaVersion));
    }
}

TEST_P(StoreTest, ADatabaseWithOtherTablesIsNoStore) {
    connect()->query("CREATE TABLE notes (text TEXT)");
    EXPECT_THROW(openResultStore(m_url), StoreError);
}

// A store that does not answer: a PostgreSQL backend stopped (as a hung server or a partition leaves it,
// enforcing none of its own time-outs) or another SQLite writer holding its lock. An add gives up within
// its bound, or soon after a stop request whatever the bound; once the store answers, the next is stored.
TEST_P(StoreTest, AnAddToAStoreThatDoesNotAnswerEndsWithinItsBoundOrAtAStop) {
    using namespace std::chrono_literals;
    auto store = openResultStore(m_url, StoreLimits(300ms));
    store->add(sampleMeasurement("0", "25", 1));
    bool stop = false;
    auto stoppable = openResultStore(m_url, StoreLimits(
                                                60s, [&stop] { return stop; }, 200ms));
    {
        std::unique_ptr<SqlConnection> holder; // its transaction ends with it
        std::unique_ptr<FrozenBackends> frozen;
        if (GetParam() == "SQLite")
            (holder = connect())->begin();
        else
            frozen = std::make_unique<FrozenBackends>(cluster()->backends(m_url));
        for (ResultStore* s : {store.get(), stoppable.get()}) {
            stop = s == stoppable.get();
            const auto started = std::chrono::steady_clock::now();
            EXPECT_THROW(s->add(sampleMeasurement("0", "25", 2)), StoreError);
            EXPECT_LT(std::chrono::steady_clock::now() - started, 10s); // generous: 0.3 s, or 0.2 s
        }
    }
    store->add(sampleMeasurement("0", "25", 3));
    EXPECT_EQ(store->list({}).size(), 2u);
}

// A lab's queue: every run taken once, in plan order, by workers at once; a run whose lease lapsed reads as
// interrupted and is taken again in its row; the first result stored wins.
TEST_P(StoreTest, QueuedRunsAreTakenOnceEachAndTheFirstResultWins) {
    CampaignQueue queue{"feed", "plan.toml", "[[entry]]", "bench-1", "2026-12-09T05:06:00.000Z", {}};
    for (int entry = 0; entry < 2; ++entry)
        for (int repeat = 0; repeat < 6; ++repeat) {
            StoredMeasurement run;
            run.entry = entry;
            run.repeat = repeat;
            run.model = "QX460";
            run.address = std::to_string(17 + entry);
            run.labels = {{"lane", std::to_string(entry)}};
            queue.runs.push_back(run);
        }
    const int64_t campaign = openResultStore(m_url)->queueCampaign(queue);
    const std::vector<QueueInstrument> both{{"QX460", "17"}, {"QX460", "18"}};
    EXPECT_EQ(openResultStore(m_url)->queuedInstruments(), both);

    // Three takers at once, each with a store of its own, until nothing is left: no run is taken twice.
    std::vector<std::pair<int, int>> taken[3];
    std::string failed[3];
    std::vector<std::thread> takers;
    for (int t = 0; t < 3; ++t)
        takers.emplace_back([&, t] {
            try {
                auto store = openResultStore(m_url);
                while (auto run = store->takeQueuedRun(both, "w" + std::to_string(t), 60))
                    taken[t].emplace_back(run->entry, run->repeat);
            } catch (const std::exception& e) {
                failed[t] = e.what();
            }
        });
    for (std::thread& t : takers)
        t.join();
    EXPECT_EQ(failed[0] + failed[1] + failed[2], "");
    std::vector<std::pair<int, int>> all;
    for (const auto& list : taken) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end())); // each taker in plan order
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), size_t{12});
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

    // A lease that lapses: the run reads as interrupted with its readings, another worker takes it in its
    // row, and whichever ends first is the one stored.
    auto store = openResultStore(m_url);
    StoredMeasurement again = queue.runs[0];
    again.planHash = "feed";
    again.status = StoredStatus::Failed;
    store->finishRun({store->campaignRuns(campaign)[0].id, 1}, again); // by its first taker
    EXPECT_EQ(store->queueCampaign(queue), campaign); // queued again in its place, the others left
    auto first = store->takeQueuedRun(both, "w1", 60);
    ASSERT_TRUE(first.has_value());
    // A lease renewed into the past has lapsed: the database's clock, which no test can move.
    EXPECT_TRUE(store->renewLease(first->hold, 60, 5.0, {}, {{"totalJitterPS", 40}, {"eyeOpeningPS", 60}}));
    EXPECT_TRUE(store->renewLease(first->hold, -1, 5.0,
                                  {{"left", 0, -14.0, 1e-6, "delta", "ok", 0.5, 1.0, 1e6}},
                                  {{"totalJitterPS", 41}}));
    std::vector<StoredMeasurement> runs = store->campaignRuns(campaign);
    EXPECT_EQ(runs[0].status, StoredStatus::Interrupted);
    EXPECT_EQ(runs[0].readingsSoFar, 1);
    EXPECT_EQ(runs[0].figures, (std::map<std::string, double>{{"totalJitterPS", 41}})); // the last beat's
    EXPECT_EQ(store->planRun("feed", 0, 0)->status, StoredStatus::Interrupted);
    auto second = store->takeQueuedRun(both, "w2", 60);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->retaken);
    EXPECT_EQ(second->hold.id, first->hold.id);
    EXPECT_FALSE(store->renewLease(first->hold, 60, std::nullopt, {}));
    // The lapsed hold's end takes the row from its new worker only as a done run.
    again.status = StoredStatus::Abandoned;
    const RunFinish stale = store->finishRun(first->hold, again);
    EXPECT_EQ(std::tuple(stale.stored, stale.superseded, stale.said()),
              std::tuple(false, true, std::string("not stored: w2 measures it again")));
    again.status = StoredStatus::Done;
    again.worker = "w2";
    EXPECT_TRUE(store->finishRun(second->hold, again).stored);
    const RunFinish late = store->finishRun(first->hold, again);
    EXPECT_FALSE(late.stored);
    EXPECT_EQ(late.storedBy, "w2");
    runs = store->campaignRuns(campaign);
    EXPECT_EQ(runs.size(), size_t{12});
    EXPECT_EQ(runs[0].status, StoredStatus::Done);
    EXPECT_EQ(runs[0].labels.at("lane"), "0");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, testing::Values("SQLite", "PostgreSQL"));

TEST(SqliteStoreTest, AFileThatIsNoDatabaseIsRefusedNamingIt) {
    TempDir dir;
    writeFile(dir.file("notes.txt"), std::string(2000, 'x'));
    try {
        openResultStore(dir.file("notes.txt"));
        FAIL() << "a text file was opened as a store";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("SQLite file " + dir.file("notes.txt") + ": "),
                  std::string::npos);
    }
}

// A query never creates, upgrades or writes a store: an empty file stays empty, an older store keeps its
// schema and is read as it is.
TEST(SqliteStoreTest, AQueryWritesNothingToAnEmptyFileOrAnOlderStore) {
    TempDir dir;
    writeFile(dir.file("empty.db"), "");
    EXPECT_TRUE(openStoreForReading(dir.file("empty.db"))->list({}).empty());
    EXPECT_EQ(std::filesystem::file_size(dir.file("empty.db")), 0u);
    {
        SqliteConnection db(dir.file("old.db"));
        const std::string sql = readFile(QUINDLE_STORE_TEST_DIR "/store-schema-1.sql");
        for (size_t at = 0, end; (end = sql.find(";\n", at)) != std::string::npos; at = end + 2)
            db.query(sql.substr(at, end - at));
    }
    const auto store = openStoreForReading(dir.file("old.db"));
    const std::vector<StoredMeasurement> listed = store->list({{{"lane", "3"}}, ""});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].fit, "");
    EXPECT_EQ(store->find(listed[0].id)->logText, "old log");
    EXPECT_EQ(SqliteConnection(dir.file("old.db")).query("SELECT version FROM schema_version")[0][0],
              SqlValue(int64_t{1}));
}

// A reader who may not create files in the store's folder cannot have the shared memory of its
// write-ahead log; it is given the file as immutable. Root may create files anywhere, so the reader runs
// as nobody there.
TEST(SqliteStoreTest, AReaderWhoCannotWriteTheFolderReadsTheStoreAsImmutable) {
    TempDir dir;
    const std::string folder = dir.file("shared"), path = folder + "/quindle.db";
    std::filesystem::create_directory(folder);
    openResultStore(path)->add(sampleMeasurement("0", "25", 1));
    ::chmod(dir.file("").c_str(), 0755);
    ::chmod(folder.c_str(), 0555);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(4);
        try {
            ::_exit(openStoreForReading(path)->list({}).size() == 1 ? 0 : 3);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0); // exited, having listed the store
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
    ::chmod(folder.c_str(), 0755);
}

StoredMeasurement labelled(const std::string& x, const std::string& group, double tj) {
    StoredMeasurement m;
    m.labels = {{"x", x}, {"group", group}};
    m.figures = {{"totalJitterPS", tj}};
    m.intervals = {{"totalJitterPS", {tj - 1, tj + 2}}};
    return m;
}

TEST(FigurePlotDataTest, NumbersSortAsNumbersTextBecomesCategoriesAndGapsAreCounted) {
    StoredMeasurement noFigure = labelled("1", "a", 0);
    noFigure.figures.clear();
    const std::vector<StoredMeasurement> numeric = {labelled("10", "10", 1),
                                                    labelled("-5", "2", 2),
                                                    labelled("2", "10", 3),
                                                    labelled("2.5", "2", 4),
                                                    noFigure,
                                                    StoredMeasurement()};
    const FigurePlotData plot = figurePlotData(numeric, "x", "totalJitterPS", "group");
    EXPECT_TRUE(plot.categories.empty());
    EXPECT_EQ(plot.skipped, 2);
    EXPECT_EQ(plot.yTitle, "TJ (ps)");
    ASSERT_EQ(plot.series.size(), 2u);
    EXPECT_EQ(plot.series[0].group, "2"); // before 10
    ASSERT_EQ(plot.series[1].points.size(), 2u);
    EXPECT_EQ(plot.series[1].points[0].x, 2); // sorted by x, not as stored
    EXPECT_EQ(plot.series[1].points[0].y, 3);
    EXPECT_EQ(plot.series[1].points[1].high, 3);
    EXPECT_EQ(plot.series[0].points[0].x, -5);

    const FigurePlotData units = figurePlotData(
        {labelled("U2", "", 1), labelled("U10", "", 2), labelled("U2", "", 3)}, "x", "totalJitterPS", "");
    EXPECT_EQ(units.categories, (std::vector<std::string>{"U10", "U2"}));
    ASSERT_EQ(units.series.size(), 1u);
    EXPECT_EQ(units.series[0].points[0].x, 0);
    EXPECT_EQ(units.series[0].points[1].x, 1);
    EXPECT_EQ(units.series[0].points[2].y, 3);
}

TEST(PostgresStoreTest, AServerThatGoesAwayFailsThatAddOnlyAndIsReachedAgain) {
    if (cluster() == nullptr)
        GTEST_SKIP() << "PostgreSQL 15's server programs are not installed in " << PostgresCluster::binaries;
    auto store = openResultStore(cluster()->freshDatabase());
    store->add(sampleMeasurement("0", "25", 1));
    cluster()->stop();
    EXPECT_THROW(store->add(sampleMeasurement("0", "25", 2)), StoreError);
    EXPECT_THROW(store->add(sampleMeasurement("0", "25", 2)), StoreError); // still down: fails again, clearly
    cluster()->start();
    store->add(sampleMeasurement("0", "25", 3)); // connects again
    cluster()->stop();
    cluster()->start();
    store->add(sampleMeasurement("0", "25", 4)); // a restart between two adds costs none of them
    const auto listed = store->list({});
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].entry, 3);
    EXPECT_FALSE(store->holdsEntry("c0ffee", 2, 1));
}

TEST(PostgresStoreTest, AnUnreachableServerIsNamedWithoutItsPassword) {
    try {
        openResultStore("postgresql://me:secret@/nothing?host=/nonexistent&port=5999");
        FAIL();
    } catch (const StoreError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("PostgreSQL server /nonexistent:5999/nothing: ", 0), 0u) << what;
        EXPECT_EQ(what.find("secret"), std::string::npos);
        EXPECT_EQ(what.find_first_of("\t\n"), std::string::npos); // one line
    }
}

} // namespace
