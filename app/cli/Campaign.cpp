// SPDX-License-Identifier: MIT
// "quindle-cli campaign": a plan's runs measured, each instrument's in turn and the instruments at once,
// logged and stored.
#include "Campaign.h"

#include "Bus.h"
#include "CampaignPlan.h"
#include "CampaignRuns.h"
#include "LiveRun.h"
#include "Measure.h"
#include "NumberFormat.h"
#include "PrefixedLines.h"
#include "RunSignals.h"
#include "RunTimeEstimate.h"
#include "SharedLines.h"
#include "StoredRecord.h"
#include "TerminalText.h"
#include "TextFile.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr char kStopNote[] =
    "Interrupted: the campaign stops after the current run; interrupt again to abandon the run\n";
constexpr char kParallelStopNote[] =
    "Interrupted: the campaign stops after the runs in progress; interrupt again to abandon them\n";

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// "about M:SS" (H:MM:SS from an hour up), as the run's estimates are worded.
std::string aboutText(double seconds) {
    std::string text = timeLeftText(seconds, false);
    if (text.ends_with(" left"))
        text.resize(text.size() - 5);
    return text;
}

// One run of the plan.
struct PlannedRun {
    int number = 0; // in the plan's order, from 1
    int entry = 0;  // from 0
    int repeat = 0; // from 0
    std::string instrument;
    bool held = false;  // stored before, or being measured by another process: skipped
    std::string heldBy; // the process measuring it; empty when it is stored
};

// The runs left, handed out in the plan's order, each instrument's one at a time: its runs keep the
// plan's order whichever job measures them, and with one job every run goes in the plan's order.
class RunQueue {
public:
    explicit RunQueue(std::deque<PlannedRun> runs) : m_runs(std::move(runs)) {}

    // The next run: the first left whose instrument measures no other, or one held already, to be skipped.
    // Waits while every run left is on an instrument that measures. None once no run is left, or once
    // the campaign was interrupted (after a first interrupt, a held run before the next to measure is
    // still handed out).
    std::optional<PlannedRun> take() {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            const auto next = std::find_if(m_runs.begin(), m_runs.end(), [this](const PlannedRun& r) {
                return r.held || m_busy.count(r.instrument) == 0;
            });
            if (next != m_runs.end() && next->held && RunSignals::interrupts() < 2) {
                PlannedRun run = *next;
                m_runs.erase(next);
                return run;
            }
            if (m_runs.empty() || RunSignals::interrupts() >= 1)
                return std::nullopt;
            if (next != m_runs.end()) {
                PlannedRun run = *next;
                m_runs.erase(next);
                m_busy.insert(run.instrument);
                return run;
            }
            m_changed.wait(hold);
        }
    }
    // Frees the instrument of `run`, which has ended.
    void finished(const PlannedRun& run) {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_busy.erase(run.instrument);
        }
        m_changed.notify_all();
    }
    // Whether runs to measure are left.
    bool anyLeft() {
        const std::lock_guard<std::mutex> hold(m_lock);
        return std::any_of(m_runs.begin(), m_runs.end(), [](const PlannedRun& r) { return !r.held; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<PlannedRun> m_runs;
    std::set<std::string> m_busy; // the instruments measuring a run
};

// The time the instruments' queues take when `jobs` runs go at once: the queues measuring now each on a
// job of its own, the others in turn on the first job free. `queues` are the seconds each queue has
// left, those measuring first. Seconds.
double scheduleSeconds(const std::vector<double>& queues, int jobs) {
    std::vector<double> free(static_cast<size_t>(std::max(jobs, 1)), 0.0);
    for (const double seconds : queues) {
        const auto first = std::min_element(free.begin(), free.end());
        *first += seconds;
    }
    return *std::max_element(free.begin(), free.end());
}

// What became of a campaign's runs, for each run's line and the closing one.
struct Tally {
    int doneStored = 0;
    int doneNotStored = 0;
    int failed = 0;
    int abandoned = 0;
    int notStored = 0; // of the failed and abandoned runs
    int storedBefore = 0;
    int elsewhere = 0; // measured by another process, under a lease of its own

    // "done and stored", "done but not stored", "failed", "abandoned and not stored"..., counted.
    std::string take(StoredStatus status, bool stored) {
        switch (status) {
        case StoredStatus::Done:
            ++(stored ? doneStored : doneNotStored);
            return stored ? "done and stored" : "done but not stored";
        case StoredStatus::Failed:
            ++failed;
            break;
        case StoredStatus::Abandoned:
        case StoredStatus::Queued:
        case StoredStatus::Running:
        case StoredStatus::Interrupted: // a run that ended is none of these: as abandoned
            ++abandoned;
            break;
        }
        notStored += stored ? 0 : 1;
        return std::string(storedStatusName(status)) + (stored ? " and stored" : " and not stored");
    }
    // "all 12 runs done and stored", or each kind of end with its count: "of 12 runs, 1 done and stored,
    // 8 done but not stored, 3 failed (1 of them not stored)".
    std::string closing(int total) const {
        if (doneStored + storedBefore == total && storedBefore < total)
            return "all " + std::to_string(total) + " runs done and stored" +
                   (storedBefore > 0 ? " (" + std::to_string(storedBefore) + " before this resume)" : "");
        std::string text = "of " + std::to_string(total) + " runs";
        const auto add = [&text](int count, const std::string& what) {
            if (count > 0)
                text += ", " + std::to_string(count) + " " + what;
        };
        add(storedBefore, "stored before");
        add(doneStored, "done and stored");
        add(doneNotStored, "done but not stored");
        add(failed, "failed");
        add(abandoned, "abandoned");
        if (notStored > 0)
            text += " (" + std::to_string(notStored) + " of the failed and abandoned not stored)";
        add(elsewhere, "measured by another process");
        add(total - storedBefore - doneStored - doneNotStored - failed - abandoned - elsewhere,
            "not measured");
        return text;
    }
};

int dryRun(const CampaignOptions& c, const CampaignPlan& plan, std::ostream& out, std::ostream& err) {
    double totalSec = 0;
    bool allFound = true;
    CampaignBuses buses(c.benchFile, c.simSpeed);
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const CampaignEntry& e = plan.entries[i];
        MeasureOptions o = entryRunOptions(e, c.bus, c.benchFile, c.simSpeed);
        o.estimateOnly = true;
        o.runBus = buses.forRun(o);
        err << "campaign: checking entry " << i + 1 << " of " << plan.entries.size() << ", "
            << terminalSafe(where(o)) << '\n';
        const MeasureOutcome outcome = measureOnce(o, nullptr, err);
        out << "entry " << i + 1 << terminalSafe(labelsText(e.labels), LineEnds::Escape) << ": "
            << terminalSafe(where(o)) << ": ";
        if (!outcome.connected || !outcome.estimateSec) {
            allFound = false;
            out << (outcome.connected ? "no estimate: the run ended before its first point"
                                      : "no instrument answered")
                << '\n';
            continue;
        }
        totalSec += *outcome.estimateSec * e.repeat;
        out << terminalSafe(outcome.identity) << "; " << e.repeat << (e.repeat == 1 ? " run" : " runs")
            << " of " << aboutText(*outcome.estimateSec) << '\n';
    }
    out << plan.runs() << " runs; the campaign takes " << aboutText(totalSec)
        << (allFound ? "" : " and more (some entries could not be estimated)") << '\n';
    return allFound ? 0 : 1;
}

} // namespace

int runCampaign(const CampaignOptions& c, std::ostream& out, std::ostream& err) {
    using Wall = std::chrono::steady_clock;
    const auto campaignStarted = Wall::now();
    CampaignPlan plan;
    try {
        plan = readCampaignPlan(c.planFile);
    } catch (const PlanError& e) {
        err << terminalSafe(e.what()) << '\n';
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(c.logsFolder, error)) {
        err << "--logs: " << terminalSafe(c.logsFolder) << " is not a folder\n";
        return 2;
    }
    // Checked before anything is measured: a folder that takes no log would cost every run its log.
    if (!c.dryRun)
        if (const std::string problem = folderWriteProblem(c.logsFolder); !problem.empty()) {
            err << "--logs: " << terminalSafe(problem) << '\n';
            return 2;
        }
    try {
        Bus check(c.bus, c.benchFile, c.simSpeed);
    } catch (const std::exception& e) {
        err << terminalSafe(e.what()) << '\n';
        return 2;
    }
    if (c.dryRun)
        return dryRun(c, plan, out, err);

    const std::string db =
        c.db.empty() ? (std::filesystem::path(c.logsFolder) / "quindle.db").string() : c.db;
    std::unique_ptr<ResultStore> store;
    try {
        store = openResultStore(db, commandStoreLimits());
        store->checkWritable();
    } catch (const std::exception& e) {
        err << "--db: " << terminalSafe(e.what()) << '\n';
        return 2;
    }

    // The runs the store holds of this plan, done or being measured by another process under a live lease;
    // the store keeps one row per run. A failed, abandoned or interrupted run is measured again in its row.
    const int total = plan.runs();
    const std::string storeName = store->description();
    std::map<std::pair<int, int>, std::string> held; // the process measuring each; empty: done
    int measuringElsewhere = 0;
    try {
        for (size_t i = 0; i < plan.entries.size(); ++i)
            for (int r = 0; r < plan.entries[i].repeat; ++r) {
                const auto row = store->planRun(plan.sha256, static_cast<int>(i), r);
                if (row && row->status == StoredStatus::Done)
                    held[{static_cast<int>(i), r}] = "";
                else if (row && row->status == StoredStatus::Running) {
                    held[{static_cast<int>(i), r}] = row->worker.empty() ? "another process" : row->worker;
                    ++measuringElsewhere;
                }
            }
    } catch (const std::exception& e) {
        err << "--db: " << terminalSafe(e.what()) << '\n';
        return 2;
    }
    if (!c.resume && !held.empty()) {
        err << "campaign: " << terminalSafe(storeName) << " already holds " << held.size()
            << " of this plan's " << total << " runs"
            << (measuringElsewhere > 0 ? " (" + std::to_string(measuringElsewhere) +
                                             " of them being measured by another process)"
                                       : "")
            << "; --resume measures the rest, and a plan with another label measures anew\n";
        return 2;
    }

    // The runs to measure, in the plan's order, and the instruments they go to.
    CampaignBuses buses(c.benchFile, c.simSpeed);
    std::deque<PlannedRun> planned;
    std::vector<std::string> instruments; // in the order of their first run to measure
    std::map<std::string, int> runsLeft;  // each instrument's runs to measure and not ended yet
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const std::string instrument =
            CampaignBuses::instrumentOf(entryRunOptions(plan.entries[i], c.bus, c.benchFile, c.simSpeed));
        for (int r = 0; r < plan.entries[i].repeat; ++r) {
            const auto heldRow = held.find({static_cast<int>(i), r});
            const bool isHeld = heldRow != held.end();
            planned.push_back({static_cast<int>(planned.size()) + 1, static_cast<int>(i), r, instrument,
                               isHeld, isHeld ? heldRow->second : std::string()});
            if (!isHeld && runsLeft[instrument]++ == 0)
                instruments.push_back(instrument);
        }
    }
    const int instrumentCount = static_cast<int>(instruments.size());
    const int jobs = std::max(1, std::min(c.jobs > 0 ? c.jobs : kDefaultMostJobs, instrumentCount));
    // Runs measured at once each say which they are on every line; one at a time, the lines are as ever.
    const bool parallel = jobs > 1;
    RunQueue queue(std::move(planned));
    SharedLines lines(out, err);

    // What the runs share, under `lock`: the tally, the times, the instruments measuring.
    std::mutex lock;
    Tally tally;
    tally.storedBefore = static_cast<int>(held.size()) - measuringElsewhere;
    tally.elsewhere = measuringElsewhere;
    bool anyFailed = false;
    double measuredSec = 0;
    int measured = 0;
    std::map<std::string, std::pair<double, int>> timed; // each instrument's runs: seconds, count
    std::map<std::string, std::chrono::steady_clock::time_point> measuring; // since when
    // The campaign's time left as the parallel schedule gives it, each run left taking `perRun` (s) or,
    // without it, its instrument's mean so far, else the campaign's; with `lock` held.
    const auto scheduleLeft = [&](std::optional<double> perRun) {
        std::vector<double> running, waiting;
        for (const std::string& instrument : instruments) {
            const int left = runsLeft[instrument];
            if (left == 0)
                continue;
            const auto times = timed.find(instrument);
            const double each = perRun                 ? *perRun
                                : times != timed.end() ? times->second.first / times->second.second
                                                       : measuredSec / measured;
            const auto since = measuring.find(instrument);
            if (since == measuring.end()) {
                waiting.push_back(each * left);
                continue;
            }
            const double ran = std::chrono::duration<double>(Wall::now() - since->second).count();
            running.push_back(each * left - std::min(ran, each));
        }
        running.insert(running.end(), waiting.begin(), waiting.end());
        return scheduleSeconds(running, jobs);
    };

    // Each run is in the store from its start, as running under a lease its heartbeat renews, its readings
    // committed as they come, so that anyone reading the store sees it measure; its end goes into the same
    // row, durable before its instrument's next run starts. A campaign killed at any moment leaves the runs
    // it was measuring running, with their readings, until their leases lapse; they then read as
    // interrupted, their logs stay, and --resume measures them again in their rows. A store that is away
    // costs a run at most its row: the run measures on, its log in the folder.
    const std::string worker = processWorkerName();
    const LeaseTiming leaseTiming = commandLeaseTiming();

    // Measures one run and stores it, its lines on `runErr`.
    const auto measureRun = [&](const PlannedRun& run, std::ostream& runErr) {
        const CampaignEntry& e = plan.entries[static_cast<size_t>(run.entry)];
        const int entry = run.entry, repeat = run.repeat, number = run.number;
        const std::string name = "run " + std::to_string(number);
        MeasureOptions o = entryRunOptions(e, c.bus, c.benchFile, c.simSpeed);
        o.runBus = buses.forRun(o);

        StoredMeasurement head = liveRunHead(o);
        head.planHash = plan.sha256;
        head.entry = entry;
        head.repeat = repeat;
        head.labels = e.labels;
        std::unique_ptr<LiveRun> live;
        try {
            live = std::make_unique<LiveRun>(db, commandStoreLimits(), head, worker, leaseTiming);
        } catch (const std::exception& failed) {
            // Another process may have started or stored the run since the campaign looked: it is theirs.
            std::optional<StoredMeasurement> row;
            try {
                row = openResultStore(db, commandStoreLimits())->planRun(plan.sha256, entry, repeat);
            } catch (const std::exception&) {
            }
            if (row && (row->status == StoredStatus::Done || row->status == StoredStatus::Running)) {
                const std::string by = row->worker.empty() ? "another process" : row->worker;
                runErr << "campaign: run " << number << " of " << total << " (entry " << entry + 1
                       << ", repeat " << repeat + 1 << ") is "
                       << (row->status == StoredStatus::Done ? "stored already by " : "being measured by ")
                       << terminalSafe(by) << "; skipped\n";
                const std::lock_guard<std::mutex> hold(lock);
                --runsLeft[run.instrument];
                ++tally.elsewhere;
                return;
            }
            runErr << "campaign: " << name
                   << " is not in the store while it measures: " << terminalSafe(failed.what())
                   << "; it is stored at its end should the store take it\n";
        }
        if (live)
            followLive(o, *live);
        {
            const std::lock_guard<std::mutex> hold(lock);
            // Until a run has been timed, the campaign's time left is the first run's estimate for every run.
            if (measured == 0)
                o.onEstimate = [&, left = total - number + 1](double seconds) {
                    const std::lock_guard<std::mutex> holdEstimate(lock);
                    int runs = left;
                    double campaignSec = seconds * left;
                    if (parallel) {
                        runs = 0;
                        for (const auto& [instrument, count] : runsLeft)
                            runs += count;
                        campaignSec = scheduleLeft(seconds);
                    }
                    runErr << "campaign: by this run's estimate, " << runs
                           << (runs == 1 ? " run takes " : " runs take ") << aboutText(campaignSec) << '\n';
                };
            o.logPlaces = [&c, &e, entry, repeat] { return entryLogPlaces(c.logsFolder, e, entry, repeat); };
            measuring[run.instrument] = Wall::now();
            runErr << "campaign: run " << number << " of " << total << ": entry " << entry + 1 << " of "
                   << plan.entries.size() << terminalSafe(labelsText(e.labels), LineEnds::Escape)
                   << ", repeat " << repeat + 1 << " of " << e.repeat << ", " << terminalSafe(where(o));
            if (measured > 0)
                runErr << "; the campaign has "
                       << timeLeftText(parallel ? scheduleLeft(std::nullopt)
                                                : measuredSec / measured * (total - number + 1),
                                       false);
            runErr << '\n';
        }

        const auto started = Wall::now();
        const MeasureOutcome outcome = measureOnce(o, nullptr, runErr);
        const double ranSec = std::chrono::duration<double>(Wall::now() - started).count();
        StoredMeasurement stored = outcome.stored;
        stored.planHash = plan.sha256;
        stored.entry = entry;
        stored.repeat = repeat;
        stored.labels = e.labels;
        bool kept = false;
        std::string said; // what became of the run in the store
        try {
            if (!live) // the store was away at the start: the whole run in one go, should it be back
                live = std::make_unique<LiveRun>(db, commandStoreLimits(), head, worker, leaseTiming);
            const RunFinish finished = live->finish(stored);
            kept = finished.stored;
            said = kept ? "stored as measurement " + std::to_string(live->id()) + " in " +
                              terminalSafe(storeName)
                        : "was " + terminalSafe(finished.said());
        } catch (const std::exception& failed) {
            // A row started stays running until its lease lapses; it then reads as interrupted, with the
            // readings it had, and --resume measures it again in its place.
            said = "was not stored: " + terminalSafe(failed.what()) +
                   (live ? "; its row reads as interrupted once its lease lapses" : "");
        }
        if (const int missed = live ? live->missedHeartbeats() : 0; missed > 0)
            runErr << "campaign: " << name << ": " << missed << (missed == 1 ? " heartbeat" : " heartbeats")
                   << " could not be committed, the last: " << terminalSafe(live->lastMiss()) << '\n';
        runErr << "campaign: " << name << " " << said << '\n';
        const auto tj = stored.figures.find("totalJitterPS");
        const std::lock_guard<std::mutex> hold(lock);
        measuredSec += ranSec;
        ++measured;
        timed[run.instrument].first += ranSec;
        ++timed[run.instrument].second;
        --runsLeft[run.instrument];
        measuring.erase(run.instrument);
        anyFailed = anyFailed || outcome.status != 0 || !kept;
        lines.out(
            "run " + std::to_string(number) + ": entry " + std::to_string(entry + 1) + " repeat " +
            std::to_string(repeat + 1) + terminalSafe(labelsText(e.labels), LineEnds::Escape) + ": " +
            tally.take(stored.status, kept) +
            (tj != stored.figures.end() ? ", TJ " + formatGrouped(tj->second, 2) + " ps" : ", no figures") +
            (stored.logPath.empty() ? "" : ", log " + terminalSafe(stored.logPath)) + "\n");
    };

    // A job (a thread) measures the runs it takes until none is left, each run on a store of its own (a
    // store object serves one thread at a time).
    const auto work = [&] {
        while (const std::optional<PlannedRun> run = queue.take()) {
            std::optional<PrefixedLines> prefixed;
            if (parallel)
                prefixed.emplace(lines, "[run " + std::to_string(run->number) + "] ");
            std::ostream& runErr = parallel ? static_cast<std::ostream&>(*prefixed) : err;
            if (run->held) {
                runErr << "campaign: run " << run->number << " of " << total << " (entry " << run->entry + 1
                       << ", repeat " << run->repeat + 1 << ") is "
                       << (run->heldBy.empty() ? "stored already"
                                               : "being measured by " + terminalSafe(run->heldBy))
                       << "; skipped\n";
                continue;
            }
            // The instrument is free for its next run however this one ends.
            const struct Finish {
                RunQueue& queue;
                const PlannedRun& run;
                ~Finish() { queue.finished(run); }
            } finish{queue, *run};
            measureRun(*run, runErr);
        }
    };

    RunSignals signals(parallel ? kParallelStopNote : kStopNote);
    if (parallel)
        lines.err("campaign: " + std::to_string(instrumentCount) + " instruments, " + std::to_string(jobs) +
                  " runs at once; each line of a run starts with its number, as [run 3]\n");
    {
        std::vector<std::jthread> others;
        // What a job throws beyond its runs' own failures ends that job; the others go on.
        for (int j = 1; j < jobs; ++j)
            others.emplace_back([&] {
                try {
                    work();
                } catch (const std::exception& e) {
                    lines.err("campaign: " + terminalSafe(e.what()) + "\n");
                    const std::lock_guard<std::mutex> hold(lock);
                    anyFailed = true;
                }
            });
        work();
    }
    const bool stoppedEarly = queue.anyLeft();
    if (stoppedEarly)
        err << "campaign: stopped before its end; --resume measures the runs not stored yet\n";
    err << "campaign: " << tally.closing(total) << '\n';
    // What the campaign itself costs beyond its runs: reading the plan, naming the logs, the store.
    const double wallSec = std::chrono::duration<double>(Wall::now() - campaignStarted).count();
    err << "campaign: " << measured << " runs measured in " << secondsText(measuredSec)
        << " s; the campaign took " << secondsText(wallSec) << " s\n";
    return anyFailed || stoppedEarly || tally.elsewhere > 0 ? 1 : 0;
}
