// SPDX-License-Identifier: MIT
// "quindle-cli campaign": a plan's runs measured in turn, logged and stored.
#include "Campaign.h"

#include "Bus.h"
#include "CampaignPlan.h"
#include "CampaignRuns.h"
#include "Measure.h"
#include "NumberFormat.h"
#include "RunSignals.h"
#include "RunTimeEstimate.h"
#include "TerminalText.h"
#include "TextFile.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace {

constexpr char kStopNote[] =
    "Interrupted: the campaign stops after the current run; interrupt again to abandon the run\n";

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

// What became of a campaign's runs, for each run's line and the closing one.
struct Tally {
    int doneStored = 0;
    int doneNotStored = 0;
    int failed = 0;
    int abandoned = 0;
    int notStored = 0; // of the failed and abandoned runs
    int storedBefore = 0;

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
        add(total - storedBefore - doneStored - doneNotStored - failed - abandoned, "not measured");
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

    // The runs the store holds of this plan; the store keeps one row per run.
    const int total = plan.runs();
    std::set<std::pair<int, int>> held;
    for (size_t i = 0; i < plan.entries.size(); ++i)
        for (int r = 0; r < plan.entries[i].repeat; ++r)
            if (store->holdsEntry(plan.sha256, static_cast<int>(i), r))
                held.insert({static_cast<int>(i), r});
    if (!c.resume && !held.empty()) {
        err << "campaign: " << terminalSafe(store->description()) << " already holds " << held.size()
            << " of this plan's " << total
            << " runs; --resume measures the rest, and a plan with another label measures anew\n";
        return 2;
    }

    // Each run's row is durable before the next run starts: a campaign killed at any moment loses at most
    // the run it was measuring, whose log stays, and --resume measures it again.
    // A write that misses its bound is given up, and nothing more of that run is written: it stays "not
    // stored", its log in the folder, and --resume measures it again.
    bool anyFailed = false;
    const auto record = [&](const StoredMeasurement& measurement, const std::string& name) {
        try {
            const int64_t id = store->add(measurement);
            err << "campaign: " << name << " stored as measurement " << id << " in "
                << terminalSafe(store->description()) << '\n';
            return true;
        } catch (const std::exception& e) {
            err << "campaign: " << name << " was not stored: " << terminalSafe(e.what()) << '\n';
            anyFailed = true;
            return false;
        }
    };
    Tally tally;
    tally.storedBefore = static_cast<int>(held.size());
    RunSignals signals(kStopNote);
    CampaignBuses buses(c.benchFile, c.simSpeed);
    double measuredSec = 0;
    int measured = 0;
    int number = 0;
    bool stoppedEarly = false;
    for (size_t i = 0; i < plan.entries.size() && !stoppedEarly; ++i) {
        const CampaignEntry& e = plan.entries[i];
        const int entry = static_cast<int>(i);
        for (int repeat = 0; repeat < e.repeat; ++repeat) {
            ++number;
            if (held.count({entry, repeat}) > 0) {
                err << "campaign: run " << number << " of " << total << " (entry " << entry + 1 << ", repeat "
                    << repeat + 1 << ") is stored already; skipped\n";
                continue;
            }
            if (RunSignals::interrupts() >= 1) {
                stoppedEarly = true;
                break;
            }
            MeasureOptions o = entryRunOptions(e, c.bus, c.benchFile, c.simSpeed);
            o.runBus = buses.forRun(o);
            // Until a run has been timed, the campaign's time left is the first run's estimate for every run.
            if (measured == 0)
                o.onEstimate = [&err, left = total - number + 1](double seconds) {
                    err << "campaign: by this run's estimate, " << left
                        << (left == 1 ? " run takes " : " runs take ") << aboutText(seconds * left) << '\n';
                };
            o.logPlaces = [&c, &e, entry, repeat] { return entryLogPlaces(c.logsFolder, e, entry, repeat); };
            err << "campaign: run " << number << " of " << total << ": entry " << entry + 1 << " of "
                << plan.entries.size() << terminalSafe(labelsText(e.labels), LineEnds::Escape) << ", repeat "
                << repeat + 1 << " of " << e.repeat << ", " << terminalSafe(where(o));
            if (measured > 0)
                err << "; the campaign has "
                    << timeLeftText(measuredSec / measured * (total - number + 1), false);
            err << '\n';

            const auto started = Wall::now();
            const MeasureOutcome outcome = measureOnce(o, nullptr, err);
            measuredSec += std::chrono::duration<double>(Wall::now() - started).count();
            ++measured;
            StoredMeasurement stored = outcome.stored;
            stored.planHash = plan.sha256;
            stored.entry = entry;
            stored.repeat = repeat;
            stored.labels = e.labels;
            anyFailed = anyFailed || outcome.status != 0;
            const bool kept = record(stored, "run " + std::to_string(number));
            const auto tj = stored.figures.find("totalJitterPS");
            out << "run " << number << ": entry " << entry + 1 << " repeat " << repeat + 1
                << terminalSafe(labelsText(e.labels), LineEnds::Escape) << ": "
                << tally.take(stored.status, kept)
                << (tj != stored.figures.end() ? ", TJ " + formatGrouped(tj->second, 2) + " ps"
                                               : ", no figures")
                << (stored.logPath.empty() ? "" : ", log " + terminalSafe(stored.logPath)) << '\n';
            if (outcome.aborted) {
                stoppedEarly = number < total;
                break;
            }
        }
        if (RunSignals::interrupts() >= 1 && number < total)
            stoppedEarly = true;
    }
    if (stoppedEarly)
        err << "campaign: stopped before its end; --resume measures the runs not stored yet\n";
    err << "campaign: " << tally.closing(total) << '\n';
    // What the campaign itself costs beyond its runs: reading the plan, naming the logs, the store.
    const double wallSec = std::chrono::duration<double>(Wall::now() - campaignStarted).count();
    err << "campaign: " << measured << " runs measured in " << secondsText(measuredSec)
        << " s; the campaign took " << secondsText(wallSec) << " s\n";
    return anyFailed || stoppedEarly ? 1 : 0;
}
