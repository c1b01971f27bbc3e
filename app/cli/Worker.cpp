// SPDX-License-Identifier: MIT
// A worker of a lab's queue, and the command that fills it.
#include "Worker.h"

#include "CampaignRuns.h"
#include "LiveRun.h"
#include "NumberFormat.h"
#include "RunSignals.h"
#include "StoredRecord.h"
#include "TerminalText.h"
#include "TextFile.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace {

constexpr char kWorkerStopNote[] =
    "Interrupted: the worker stops after the run in progress; interrupt again to abandon it\n";

// How often an idle worker looks at the queue, s: a query of one index, cheap for the server however
// many workers look.
constexpr double kIdleLookSec = 1;

// How long an instrument found silent is passed over before it is tried again.
constexpr std::chrono::seconds kSilentRetry{60};

// The instruments this worker can reach, each tried when a queued run first needs it.
class Reach {
public:
    Reach(const WorkerOptions& w, CampaignBuses& buses) : m_options(w), m_buses(buses) {}

    std::vector<QueueInstrument> of(const std::vector<QueueInstrument>& queued) {
        std::vector<QueueInstrument> reachable;
        const auto now = std::chrono::steady_clock::now();
        for (const QueueInstrument& i : queued) {
            auto known = m_known.find(i);
            if (known == m_known.end() || (!known->second.first && now - known->second.second > kSilentRetry))
                known = m_known.insert_or_assign(i, std::pair{answers(i), now}).first;
            if (known->second.first)
                reachable.push_back(i);
        }
        return reachable;
    }

private:
    bool answers(const QueueInstrument& i) {
        CampaignEntry entry;
        entry.measure.model = i.model;
        if (!i.address.empty() && i.address.find_first_not_of("0123456789") == std::string::npos)
            entry.measure.address = std::stoi(i.address.substr(0, 4));
        else
            entry.measure.resource = i.address;
        MeasureOptions o = entryRunOptions(entry, m_options.bus, m_options.benchFile, m_options.simSpeed);
        o.connectOnly = true;
        o.runBus = m_buses.forRun(o);
        std::ostringstream ignored;
        return o.runBus != nullptr && measureOnce(o, nullptr, ignored).connected;
    }

    const WorkerOptions& m_options;
    CampaignBuses& m_buses;
    std::map<QueueInstrument, std::pair<bool, std::chrono::steady_clock::time_point>> m_known;
};

// The run a plan's entry and repeat make, as far as the store keeps it before it is measured.
StoredMeasurement queuedRun(const CampaignPlan& plan, int entry, int repeat) {
    const CampaignEntry& e = plan.entries[static_cast<size_t>(entry)];
    StoredMeasurement run;
    run.planHash = plan.sha256;
    run.entry = entry;
    run.repeat = repeat;
    run.labels = e.labels;
    run.model = e.measure.model;
    run.address = e.measure.resource.empty() ? std::to_string(e.measure.address) : e.measure.resource;
    return run;
}

// The end of a run that could not be measured at all, for its row.
StoredMeasurement unmeasured(const TakenRun& taken, const std::string& why) {
    StoredMeasurement run;
    run.entry = taken.entry;
    run.repeat = taken.repeat;
    run.status = StoredStatus::Failed;
    run.messages = {why};
    run.startedAt = run.endedAt = utcTimestampNow();
    run.host = hostName();
    return run;
}

} // namespace

int queueCampaign(const std::string& planFile, const std::string& db, bool resume, std::ostream& out,
                  std::ostream& err) {
    CampaignPlan plan;
    std::string text;
    try {
        plan = readCampaignPlan(planFile);
        std::ifstream file(planFile, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // The text queued is the text checked: a plan changed in between is another plan.
        if (parseCampaignPlan(text, planFile).sha256 != plan.sha256)
            throw PlanError(planFile + ": the plan changed while it was read");
    } catch (const PlanError& e) {
        err << terminalSafe(e.what()) << '\n';
        return 2;
    }
    try {
        auto store = openResultStore(db, commandStoreLimits());
        store->checkWritable();
        int held = 0;
        CampaignQueue queue{
            plan.sha256, std::filesystem::absolute(planFile).string(), text, hostName(), utcTimestampNow(),
            {}};
        for (size_t i = 0; i < plan.entries.size(); ++i)
            for (int r = 0; r < plan.entries[i].repeat; ++r) {
                if (store->holdsEntry(plan.sha256, static_cast<int>(i), r))
                    ++held;
                else
                    queue.runs.push_back(queuedRun(plan, static_cast<int>(i), r));
            }
        if (!resume && held > 0) {
            err << "campaign: " << terminalSafe(store->description()) << " already holds " << held
                << " of this plan's " << plan.runs()
                << " runs; --resume queues the rest, and a plan with another label measures anew\n";
            return 2;
        }
        const int64_t id = store->queueCampaign(queue);
        err << "campaign: " << queue.runs.size() << " of " << plan.runs() << " runs queued in "
            << terminalSafe(store->description())
            << (held > 0 ? " (" + std::to_string(held) + " stored before)" : "") << '\n';
        out << id << '\n';
        return 0;
    } catch (const std::exception& e) {
        err << "--db: " << terminalSafe(e.what()) << '\n';
        return 2;
    }
}

int runWorker(const WorkerOptions& w, std::ostream& out, std::ostream& err) {
    if (const std::string problem = folderWriteProblem(w.logsFolder); !problem.empty()) {
        err << "--logs: " << terminalSafe(problem) << '\n';
        return 2;
    }
    const LeaseTiming timing = commandLeaseTiming();
    const std::string name = w.name.empty() ? processWorkerName() : w.name;
    std::unique_ptr<ResultStore> store;
    try {
        store = openResultStore(w.db, commandStoreLimits());
        store->checkWritable();
    } catch (const std::exception& e) {
        err << "--db: " << terminalSafe(e.what()) << '\n';
        return 2;
    }
    RunSignals signals(kWorkerStopNote);
    CampaignBuses buses(w.benchFile, w.simSpeed);
    Reach reach(w, buses);
    std::map<int64_t, CampaignPlan> plans; // by campaign
    err << "worker " << terminalSafe(name) << ": taking runs from " << terminalSafe(store->description())
        << '\n';
    int measured = 0;
    while (RunSignals::interrupts() == 0) {
        std::optional<TakenRun> taken;
        try {
            taken = store->takeQueuedRun(reach.of(store->queuedInstruments()), name, timing.leaseSec);
        } catch (const std::exception& e) {
            err << "worker: " << terminalSafe(e.what()) << '\n';
        }
        if (!taken) {
            // A run held by a worker that may yet die comes back to the queue: wait for it too.
            try {
                if (w.untilEmpty && reach.of(store->queuedInstruments(true)).empty())
                    break;
            } catch (const std::exception& e) {
                err << "worker: " << terminalSafe(e.what()) << '\n';
            }
            // Idle: look again in a second (a heartbeat, if shorter), or at once after an interrupt.
            if (RunBus* bus = buses.forRun(entryRunOptions({}, w.bus, w.benchFile, w.simSpeed)))
                bus->wait(static_cast<int>(std::min(timing.heartbeatSec, kIdleLookSec) * 1000));
            continue;
        }
        const std::string run = "campaign " + std::to_string(taken->campaignId) + " run (entry " +
                                std::to_string(taken->entry + 1) + ", repeat " +
                                std::to_string(taken->repeat + 1) + ")";
        err << "worker: " << run << (taken->retaken ? ", whose last worker's lease lapsed" : "") << '\n';
        LiveRun live(openResultStore(w.db, commandStoreLimits()), taken->hold, name, timing);
        StoredMeasurement stored;
        std::string logPath;
        auto plan = plans.find(taken->campaignId);
        if (plan == plans.end()) {
            try {
                plan = plans.emplace(taken->campaignId, parseCampaignPlan(taken->planText, taken->planPath))
                           .first;
            } catch (const PlanError& e) {
                stored = unmeasured(*taken, e.what());
            }
        }
        if (plan != plans.end() && static_cast<size_t>(taken->entry) >= plan->second.entries.size())
            stored = unmeasured(*taken, "the plan has no entry " + std::to_string(taken->entry + 1));
        else if (plan != plans.end()) {
            const CampaignEntry& e = plan->second.entries[static_cast<size_t>(taken->entry)];
            MeasureOptions o = entryRunOptions(e, w.bus, w.benchFile, w.simSpeed);
            o.runBus = buses.forRun(o);
            o.logPlaces = [&w, e, taken] {
                return entryLogPlaces(w.logsFolder, e, taken->entry, taken->repeat);
            };
            o.onReading = [&live](const ScanReading& r) { live.reading(storedReadingOf(r)); };
            o.onTimeLeft = [&live](std::optional<double> seconds) { live.timeLeft(seconds); };
            stored = measureOnce(o, nullptr, err).stored;
            stored.labels = e.labels;
            logPath = stored.logPath;
        }
        stored.planHash = plan != plans.end() ? plan->second.sha256 : std::string();
        stored.entry = taken->entry;
        stored.repeat = taken->repeat;
        stored.campaignId = taken->campaignId;
        ++measured;
        try {
            const RunFinish finish = live.finish(stored);
            const auto tj = stored.figures.find("totalJitterPS");
            out << run << ": " << storedStatusName(stored.status)
                << (finish.stored ? " and stored"
                                  : " but not stored: " + terminalSafe(finish.storedBy) + " stored it first")
                << (tj != stored.figures.end() ? ", TJ " + formatGrouped(tj->second, 2) + " ps"
                                               : ", no figures")
                << (logPath.empty() ? "" : ", log " + terminalSafe(logPath)) << '\n'
                << std::flush;
        } catch (const std::exception& e) {
            // The row stays running until its lease lapses; then any worker measures it again.
            err << "worker: " << run << " was not stored: " << terminalSafe(e.what()) << '\n';
            out << run << ": " << storedStatusName(stored.status) << " but not stored"
                << (logPath.empty() ? "" : ", log " + terminalSafe(logPath)) << '\n'
                << std::flush;
        }
    }
    err << "worker " << terminalSafe(name) << ": " << measured << (measured == 1 ? " run" : " runs")
        << " measured\n";
    return 0;
}
