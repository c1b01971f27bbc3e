// SPDX-License-Identifier: MIT
// A worker of a lab's queue, and the command that fills it.
#include "Worker.h"

#include "CampaignRuns.h"
#include "InstrumentModels.h"
#include "LiveRun.h"
#include "NumberFormat.h"
#include "PrefixedLines.h"
#include "RunSignals.h"
#include "Sha256.h"
#include "SharedLines.h"
#include "StoredRecord.h"
#include "TerminalText.h"
#include "TextFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr char kWorkerStopNote[] =
    "Interrupted: the worker stops after the run in progress; interrupt again to abandon it\n";
constexpr char kParallelWorkerStopNote[] =
    "Interrupted: the worker stops after the runs in progress; interrupt again to abandon them\n";

// How often an idle worker looks at the queue, s: a query of one index, cheap for the server however
// many workers look. A run of its own that ends has it look at once.
constexpr double kIdleLookSec = 1;

// How long an instrument found silent is passed over before it is tried again.
constexpr std::chrono::seconds kSilentRetry{60};

// The run options of the instrument a queued run names, as its plan's entry gives them.
MeasureOptions instrumentOptions(const WorkerOptions& w, const QueueInstrument& i) {
    CampaignEntry entry;
    entry.measure.model = i.model;
    // A description given to the worker speaks for the model it names, the first one given when several
    // do, even where the program has a driver of its own of that name: the queue holds only the name, and
    // a run planned with a description named "QX318" would otherwise never find its tester. Descriptions
    // the worker met in plans do not: they may name a model the bench holds as well.
    const std::vector<const InstrumentModel*> described = describedModels();
    const auto named = std::ranges::find_if(described, [&](const InstrumentModel* m) {
        return i.model == m->name && std::ranges::count(w.modelFiles, m->description->file) > 0;
    });
    if (named != described.end())
        entry.measure.modelFile = (*named)->description->file;
    if (!i.address.empty() && i.address.find_first_not_of("0123456789") == std::string::npos)
        entry.measure.address = std::stoi(i.address.substr(0, 4));
    else
        entry.measure.resource = i.address;
    return entryRunOptions(entry, w.bus, w.benchFile, w.simSpeed);
}

// The instruments this worker can reach, each tried when a queued run first needs it. Asked from one
// thread only, never about an instrument that measures a run: a try is a run of its own on the bus.
class Reach {
public:
    // `say` tells, once for each, of a model this worker has no driver or description of.
    Reach(const WorkerOptions& w, CampaignBuses& buses, std::function<void(const std::string&)> say)
        : m_options(w), m_buses(buses), m_say(std::move(say)) {}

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
        MeasureOptions o = instrumentOptions(m_options, i);
        if (o.modelFile.empty() && findGpibModel(o.model) == nullptr) {
            if (m_unknown.insert(i.model).second)
                m_say("worker: no driver for model " + terminalSafe(i.model) +
                      ", and no description of it was given (--model-file): its runs are left to other "
                      "workers\n");
            return false;
        }
        o.connectOnly = true;
        o.runBus = m_buses.forRun(o);
        std::ostringstream ignored;
        try {
            return o.runBus != nullptr && measureOnce(o, nullptr, ignored).connected;
        } catch (const std::exception&) {
            return false; // a description that no longer reads
        }
    }

    const WorkerOptions& m_options;
    CampaignBuses& m_buses;
    std::function<void(const std::string&)> m_say;
    std::set<std::string> m_unknown; // the models said to have neither
    std::map<QueueInstrument, std::pair<bool, std::chrono::steady_clock::time_point>> m_known;
};

// The runs a worker measures at once, each on a thread of its own, and the instruments they hold: an
// instrument measures one run at a time, so that its runs go in the order they were taken.
class RunJobs {
public:
    ~RunJobs() { joinAll(); }

    // Starts `run` on a thread of its own, `instrument` (CampaignBuses::instrumentOf; empty: none) held
    // until it returns. `run` catches its own failures.
    void start(const std::string& instrument, std::function<void()> run) {
        reap();
        const std::lock_guard<std::mutex> hold(m_lock);
        if (!instrument.empty())
            m_busy.insert(instrument);
        ++m_running;
        const int key = m_nextKey++;
        m_threads.emplace(key, std::jthread([this, key, instrument, run = std::move(run)] {
                              run();
                              {
                                  const std::lock_guard<std::mutex> holdEnd(m_lock);
                                  m_busy.erase(instrument);
                                  --m_running;
                                  ++m_ends;
                                  m_ended.push_back(key);
                              }
                              m_changed.notify_all();
                          }));
    }
    // Whether `instrument` measures a run.
    bool busy(const std::string& instrument) {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_busy.count(instrument) > 0;
    }
    // The runs measuring now.
    int running() {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_running;
    }
    // How many runs have ended so far.
    int ends() {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_ends;
    }
    // Waits `ms` of wall time, less once more than `seenEnds` runs have ended or an interrupt came.
    void wait(int ms, int seenEnds) {
        using namespace std::chrono;
        const auto end = steady_clock::now() + ms * 1ms;
        std::unique_lock<std::mutex> hold(m_lock);
        // An interrupt cannot wake the wait from its handler: it is looked for every 50 ms.
        while (m_ends == seenEnds && RunSignals::interrupts() == 0 && steady_clock::now() < end)
            m_changed.wait_until(hold, std::min(end, steady_clock::now() + 50ms));
    }
    // Waits for every run to end.
    void joinAll() {
        std::map<int, std::jthread> threads;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            threads.swap(m_threads);
            m_ended.clear();
        }
        threads.clear();
    }

private:
    // Joins the threads of the runs that ended.
    void reap() {
        std::vector<std::jthread> ended;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            for (const int key : m_ended)
                if (auto thread = m_threads.find(key); thread != m_threads.end()) {
                    ended.push_back(std::move(thread->second));
                    m_threads.erase(thread);
                }
            m_ended.clear();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<std::string> m_busy;
    int m_running = 0;
    int m_ends = 0;
    int m_nextKey = 0;
    std::vector<int> m_ended; // the keys of the threads whose run ended, not joined yet
    std::map<int, std::jthread> m_threads;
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

// What every run of a worker shares.
struct WorkerRun {
    const WorkerOptions& options;
    const std::string& name;
    LeaseTiming timing;
    CampaignBuses& buses;
    SharedLines& lines;
    std::ostream& err; // standard error, for a run that goes alone
    bool parallel;     // runs may go at once: each line of a run names it
    std::atomic<int>& measured;
};

// A run taken from the queue, with what its plan says of it.
struct TakenJob {
    TakenRun taken;
    std::string planHash;               // empty when the plan could not be read
    std::optional<CampaignEntry> entry; // none: the run cannot be measured, for `whyNot`
    std::string whyNot;
};

// Measures a taken run, held by its lease while it measures, and stores it in its row; one line on
// standard output, its own lines on standard error. Its failures end in its row or in what it says.
void measureTaken(const WorkerRun& c, const TakenJob& job) {
    const TakenRun& taken = job.taken;
    const std::string run = "campaign " + std::to_string(taken.campaignId) + " run (entry " +
                            std::to_string(taken.entry + 1) + ", repeat " + std::to_string(taken.repeat + 1) +
                            ")";
    std::optional<PrefixedLines> prefixed;
    if (c.parallel)
        prefixed.emplace(c.lines, "[c" + std::to_string(taken.campaignId) + " e" +
                                      std::to_string(taken.entry + 1) + " r" +
                                      std::to_string(taken.repeat + 1) + "] ");
    // One run at a time, its lines go straight to standard error, as they always have.
    std::ostream& err = c.parallel ? static_cast<std::ostream&>(*prefixed) : c.err;
    err << "worker: " << run << (taken.retaken ? ", whose last worker's lease lapsed" : "") << '\n';
    std::unique_ptr<LiveRun> live;
    try {
        live = std::make_unique<LiveRun>(openResultStore(c.options.db, commandStoreLimits()), taken.hold,
                                         c.name, c.timing);
    } catch (const std::exception& e) {
        // The row stays running until its lease lapses; then any worker takes it again.
        err << "worker: " << run << " was not measured: " << terminalSafe(e.what()) << '\n';
        c.lines.out(run + ": not measured\n");
        return;
    }
    StoredMeasurement stored;
    if (!job.entry)
        stored = unmeasured(taken, job.whyNot);
    else {
        const CampaignEntry& e = *job.entry;
        const WorkerOptions& w = c.options;
        MeasureOptions o = entryRunOptions(e, w.bus, w.benchFile, w.simSpeed);
        o.runBus = c.buses.forRun(o);
        o.logPlaces = [&w, &e, &taken] { return entryLogPlaces(w.logsFolder, e, taken.entry, taken.repeat); };
        followLive(o, *live);
        stored = measureOnce(o, nullptr, err).stored;
        stored.labels = e.labels;
    }
    stored.planHash = job.planHash;
    stored.entry = taken.entry;
    stored.repeat = taken.repeat;
    stored.campaignId = taken.campaignId;
    ++c.measured;
    const std::string log = stored.logPath.empty() ? "" : ", log " + terminalSafe(stored.logPath);
    try {
        const RunFinish finish = live->finish(stored);
        const auto tj = stored.figures.find("totalJitterPS");
        c.lines.out(
            run + ": " + storedStatusName(stored.status) + (finish.stored ? " and " : " but ") +
            terminalSafe(finish.said()) +
            (tj != stored.figures.end() ? ", TJ " + formatGrouped(tj->second, 2) + " ps" : ", no figures") +
            log + "\n");
    } catch (const std::exception& e) {
        // The row stays running until its lease lapses; then any worker measures it again.
        err << "worker: " << run << " was not stored: " << terminalSafe(e.what()) << '\n';
        c.lines.out(run + ": " + storedStatusName(stored.status) + " but not stored" + log + "\n");
    }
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
    const int jobs = w.jobs > 0 ? w.jobs : kDefaultMostJobs;
    // Runs that may go at once each say which they are on every line; one at a time, the lines are as ever.
    const bool parallel = jobs > 1;
    SharedLines lines(out, err);
    RunSignals signals(parallel ? kParallelWorkerStopNote : kWorkerStopNote);
    CampaignBuses buses(w.benchFile, w.simSpeed);
    Reach reach(w, buses, [&lines](const std::string& text) { lines.err(text); });
    std::map<int64_t, CampaignPlan> plans; // by campaign
    std::atomic<int> measured{0};
    const WorkerRun context{w, name, timing, buses, lines, err, parallel, measured};
    lines.err("worker " + terminalSafe(name) + ": taking runs from " + terminalSafe(store->description()) +
              (parallel ? ", up to " + std::to_string(jobs) +
                              " at once; each line of a run starts with its campaign, entry and repeat, "
                              "as [c3 e2 r1]"
                        : "") +
              "\n");
    RunJobs running;
    // The instruments that measure a run of this worker are passed over: their next run waits for them.
    const auto free = [&](const std::vector<QueueInstrument>& queued) {
        std::vector<QueueInstrument> idle;
        for (const QueueInstrument& i : queued)
            if (!running.busy(CampaignBuses::instrumentOf(instrumentOptions(w, i))))
                idle.push_back(i);
        return idle;
    };
    const int idleMs = static_cast<int>(std::min(timing.heartbeatSec, kIdleLookSec) * 1000);
    // A store that stays away is said once, not at every look, and again when it is back.
    std::string away;
    const auto trouble = [&](const std::string& why) {
        if (why != away)
            lines.err("worker: " + terminalSafe(why.empty() ? store->description() + " answers again" : why) +
                      "\n");
        away = why;
    };
    while (RunSignals::interrupts() == 0) {
        const int ends = running.ends();
        if (running.running() >= jobs) {
            running.wait(idleMs, ends);
            continue;
        }
        std::optional<TakenRun> taken;
        try {
            taken = store->takeQueuedRun(reach.of(free(store->queuedInstruments())), name, timing.leaseSec);
            if (!away.empty())
                trouble("");
        } catch (const std::exception& e) {
            trouble(e.what());
        }
        if (!taken) {
            // A run held by a worker that may yet die comes back to the queue: wait for it too, and for
            // this worker's own.
            try {
                if (w.untilEmpty && running.running() == 0 && away.empty() &&
                    reach.of(store->queuedInstruments(true)).empty())
                    break;
            } catch (const std::exception& e) {
                trouble(e.what());
            }
            // Idle: look again in a second (a heartbeat, if shorter), at once after a run of this worker
            // ended or after an interrupt.
            running.wait(idleMs, ends);
            continue;
        }
        TakenJob job{*taken, {}, {}, {}};
        // The row keeps its plan's hash even when the plan no longer reads.
        job.planHash = sha256Hex(taken->planText);
        auto plan = plans.find(taken->campaignId);
        if (plan == plans.end()) {
            try {
                plan = plans.emplace(taken->campaignId, parseCampaignPlan(taken->planText, taken->planPath))
                           .first;
            } catch (const PlanError& e) {
                job.whyNot = e.what();
            }
        }
        std::string instrument;
        if (plan != plans.end()) {
            if (static_cast<size_t>(taken->entry) >= plan->second.entries.size())
                job.whyNot = "the plan has no entry " + std::to_string(taken->entry + 1);
            else {
                job.entry = plan->second.entries[static_cast<size_t>(taken->entry)];
                instrument =
                    CampaignBuses::instrumentOf(entryRunOptions(*job.entry, w.bus, w.benchFile, w.simSpeed));
            }
        }
        running.start(instrument, [&context, job] { measureTaken(context, job); });
    }
    running.joinAll();
    lines.err("worker " + terminalSafe(name) + ": " + std::to_string(measured) +
              (measured == 1 ? " run" : " runs") + " measured\n");
    return 0;
}
