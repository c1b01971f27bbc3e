// SPDX-License-Identifier: MIT
// "quindle-cli measure": one whole measurement run without a window.
#include "Measure.h"

#include "BathtubFit.h"
#include "BertConnection.h"
#include "Bus.h"
#include "Clock.h"
#include "InstrumentModels.h"
#include "InstrumentResource.h"
#include "JsonReport.h"
#include "KelvaneLibrary.h"
#include "LiveRun.h"
#include "LogAnalysis.h"
#include "LogFile.h"
#include "MeasurementSession.h"
#include "NumberFormat.h"
#include "RunProgress.h"
#include "RunSignals.h"
#include "RunTimeEstimate.h"
#include "SessionHost.h"
#include "StoreRecorder.h"
#include "StoredRecord.h"
#include "TerminalText.h"
#include "TextFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kStopNote[] = "Interrupted: the run stops after the current point; interrupt again to abort\n";

// Waits in real time in short slices, so that a second interrupt ends even an hour-long accumulation,
// and a first one is taken during the instrument's wait, as a Stop click is in the window. The instrument
// waits on the session's thread and the run's arming on the command line's, so the slices are taken on
// either.
} // namespace

class InterruptibleSleeper : public Sleeper {
public:
    std::function<void()> betweenSlices;

    void sleepMs(int milliseconds) override {
        using namespace std::chrono;
        const auto end = steady_clock::now() + milliseconds * 1ms;
        for (auto now = steady_clock::now(); now < end; now = steady_clock::now()) {
            takeInterrupts();
            std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, 50ms));
        }
        takeInterrupts();
    }

private:
    void takeInterrupts() {
        abortIfInterruptedTwice();
        if (betweenSlices)
            betweenSlices();
    }
};

namespace {

// The estimate of a run that was to give no more: it ends there, before its first point.
struct EstimateTaken {};

// The one-shot timer of the command line: the run waits out the arming time itself, then fires it. Started
// and fired on the command line's thread.
class DeferredTimer : public OneShotTimer {
public:
    void start(int ms, std::function<void()> tick) override {
        m_ms = ms;
        m_tick = std::move(tick);
    }
    void stop() override {}
    int ms() const { return m_ms; }
    void fire() {
        if (m_tick)
            m_tick();
    }

private:
    int m_ms = 0;
    std::function<void()> m_tick;
};

// The bathtub page on a terminal: status texts, progress and one line per measured point on standard
// error; a first interrupt is the Stop click, taken at the user's turn after each point. The setup is
// the command line's. What the session tells is shown on the command line's thread, while the session
// waits.
class TerminalPage : public SessionEvents, public SetupSource {
public:
    TerminalPage(const MeasureOptions& options, std::ostream& err) : m_options(options), m_err(err) {}
    ~TerminalPage() override { finishLine(); }
    TerminalPage(const TerminalPage&) = delete;
    TerminalPage& operator=(const TerminalPage&) = delete;

    SessionHost* host = nullptr;
    // Whether a run is armed or running; read on the session's thread too.
    std::atomic<bool> runOn{false};
    std::vector<ScanReading> readings;
    bool fitted = false;
    std::optional<double> estimateSec;
    Messenger* notes = nullptr; // where the run's notes go

    RunSetup runSetup() override {
        return {m_options.setup, m_options.leftStartPS, m_options.rightStartPS, {}};
    }
    void setProgress(int percent) override {
        m_progress = percent;
        m_progressShown = false;
    }
    void setStatusText(const std::string& text) override {
        showProgress();
        if (!text.empty())
            say("status: " + text);
    }
    void userTurn() override {
        abortIfInterruptedTwice();
        takeStop();
    }
    void calculationsDone() override { fitted = true; }
    // Said and kept as the run's messages are: a warning among them.
    void runNote(const std::string& text) override {
        if (notes != nullptr)
            notes->showMessage(text, {}, Severity::Warning);
    }
    void pointsShortOfFit(const std::string& why) override { setStatusText(why); }
    void measurementsStopped(const std::string& text) override { setStatusText(text); }
    void readingTaken(const ScanReading& r) override {
        // A reading that follows another without an estimate between them (a target's delta BER, then its
        // accumulation) ends the line of the one before.
        finishLine();
        readings.push_back(r);
        if (m_options.onReading)
            m_options.onReading(r);
        if (m_options.onFiguresSoFar && host != nullptr)
            figuresSoFar(host->shown().state);
        std::string delay = std::to_string(r.delayPS);
        delay.insert(0, delay.size() < 8 ? 8 - delay.size() : 0, ' ');
        delay += " ps";
        std::string kind = kindName(r.kind);
        kind.resize(12, ' ');
        std::string verdict = verdictName(r.verdict);
        verdict.resize(12, ' ');
        std::ostringstream line;
        line << (r.edge == ScanEdge::Left ? "left  " : "right ")
             << (r.index + 1 < 10    ? "  "
                 : r.index + 1 < 100 ? " "
                                     : "")
             << r.index + 1 << delay << "  " << formatGrouped(r.ui, 4) << " UI  " << formatScientific(r.ber)
             << "  " << kind << verdict << formatGrouped(r.seconds, 2) << " s  progress " << m_progress
             << "%";
        m_pendingLine = line.str();
        m_progressShown = true;
    }
    // The estimate ends the line of the point it follows; the one before the first point has a line of
    // its own.
    void timeLeftEstimated(std::optional<double> seconds, bool beforeFirstPoint) override {
        if (seconds && beforeFirstPoint) {
            finishLine();
            say("estimate: " + timeLeftText(*seconds, true));
            estimateSec = *seconds;
            if (m_options.onEstimate)
                m_options.onEstimate(*seconds);
            if (m_options.estimateOnly)
                throw EstimateTaken{};
        } else {
            if (m_options.onTimeLeft)
                m_options.onTimeLeft(seconds);
            // A run still going has time left: never "0:00" before its end.
            finishLine(seconds
                           ? "  " + timeLeftText(std::max(*seconds, RunProgress::kLeastSecondsLeft), false)
                           : "");
        }
    }
    // The run's fit of its points so far, without intervals (a fraction of a millisecond): read on this
    // thread while the session waits for it.
    void figuresSoFar(const ProgramState& state) {
        const MeasurementRecord& r = state.record;
        if (r.leftPointCount < 2 || r.rightPointCount < 2)
            return;
        try {
            const FitOutcome fit = BathtubFit(m_kelvane).fit(r, state.fitMethod, false);
            if (fit.hasFigures())
                m_options.onFiguresSoFar(storedFiguresOf(fit.results));
        } catch (const std::exception&) {
            // No figures so far: the run's own fit at its end says why.
        }
    }
    void finishLine(const std::string& suffix = "") {
        if (m_pendingLine.empty())
            return;
        say(m_pendingLine + suffix);
        m_pendingLine.clear();
    }

    // A first interrupt stops the run, once, unless the command takes it otherwise. On the command line's
    // thread, or on the session's inside a wait of its instrument.
    void takeStop() {
        if (m_options.firstInterruptStops && RunSignals::interrupts() >= 1 && runOn && host != nullptr &&
            !m_stopTaken.exchange(true))
            host->stop();
    }
    void showProgress() {
        finishLine();
        if (!m_progressShown && m_progress > 0)
            say("progress " + std::to_string(m_progress) + "%");
        m_progressShown = true;
    }

private:
    // A line goes out whole, in one piece, so that the note an interrupt writes from its handler falls
    // between lines and never inside one.
    void say(const std::string& line) { m_err << line + '\n' << std::flush; }

    const MeasureOptions& m_options;
    std::ostream& m_err;
    std::string m_pendingLine; // the last point's, until its estimate ends it
    int m_progress = 0;
    bool m_progressShown = true;
    std::atomic<bool> m_stopTaken{false};
    KelvaneLibrary m_kelvane;
};

// Messages in their place among the status lines: any progress not shown yet comes first.
class TerminalMessenger : public Messenger {
public:
    TerminalMessenger(TerminalPage& page, std::ostream& err) : m_page(page), m_recording(&err) {}
    void showMessage(const std::string& text, const std::string& title, Severity severity) override {
        m_page.showProgress();
        m_recording.showMessage(text, title, severity);
    }
    const RecordingMessenger& recorded() const { return m_recording; }

private:
    TerminalPage& m_page;
    RecordingMessenger m_recording;
};

// A time-stamped log name in `folder` that no file has yet, as far as the folder can be searched.
std::string freshLogName(const std::filesystem::path& folder) {
    const std::filesystem::path name =
        freeFileName((folder / MakeFileName("JitterLog", SystemClock())).string(), 999);
    return folder == "." ? name.filename().string() : name.string();
}

// Has the session's thread do `work`, and returns what it gave once it has.
template <typename Work> auto onSession(SessionHost& host, Work work) {
    std::optional<std::invoke_result_t<Work&, MeasurementSession&>> result;
    host.send([&](MeasurementSession& s) { result.emplace(work(s)); });
    host.settle();
    return std::move(result.value());
}

// keepLog with the log written by `write` (true when it was), and `lines` the whole log should no place
// take it.
std::string keepLogWith(const std::function<bool(const std::string& path)>& write,
                        const std::function<std::vector<std::string>()>& lines,
                        const std::vector<std::function<std::string()>>& places, std::ostream& err) {
    for (const auto& place : places) {
        std::string path;
        try {
            path = place();
        } catch (const std::exception&) {
            continue; // no name to be had there: the next place
        }
        if (!path.empty() && write(path)) {
            err << "saved measurements to: " << terminalSafe(path) << '\n';
            return path;
        }
    }
    err << "The measurement was not saved: no folder took the log file. Here is the whole log; paste it "
           "into a file to keep it:\n";
    for (const std::string& line : lines())
        err << terminalSafe(line) << '\n';
    return {};
}

// Where the log of a run goes: where it was asked for; should that fail, a fresh name in the current
// folder, then in the temporary folder, then in /tmp.
std::vector<std::function<std::string()>> logPlaces(const std::string& asked) {
    return {
        [asked] { return asked; },
        [] { return freshLogName("."); },
        [] {
            std::error_code error;
            const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
            return error ? std::string() : freshLogName(temporary);
        },
        // A TMPDIR that names no usable folder leaves the system's own.
        [] { return freshLogName("/tmp"); },
    };
}

} // namespace

RunBus::RunBus(const std::string& busName, const std::string& benchFile, std::optional<double> simSpeed,
               BusTurns* turns)
    : wall(std::make_unique<InterruptibleSleeper>()),
      bus(std::make_unique<Bus>(busName, benchFile, simSpeed, wall.get(), turns)) {}

RunBus::~RunBus() = default;

std::string keepLog(MeasurementSession& session, const std::vector<std::function<std::string()>>& places,
                    std::ostream& err) {
    return keepLogWith([&session](const std::string& path) { return session.writeLog(path); },
                       [&session] { return logFileLines(session.record()); }, places, err);
}

const InstrumentModel& modelOf(const MeasureOptions& o) {
    if (!o.modelFile.empty())
        return describedModel(o.modelFile);
    if (const InstrumentModel* model = findGpibModel(o.model))
        return *model;
    throw std::invalid_argument("no driver for model '" + o.model + "'");
}

void useModelFile(MeasureOptions& o, const std::string& path) {
    o.model = describedModel(path).name;
    o.modelFile = path;
}

std::string checkMeasureOptions(const MeasureOptions& o) {
    for (const auto& [option, path] : {std::pair{"--log", o.logFile}, std::pair{"--csv", o.csvFile}})
        if (const std::string problem = path.empty() ? "" : newFileProblem(path); !problem.empty())
            return std::string(option) + ": " + problem;
    // Where a path cannot be resolved, as it stands.
    const auto resolved = [](const std::string& path) {
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
        return error ? std::filesystem::path(path) : canonical;
    };
    if (!o.logFile.empty() && !o.csvFile.empty() && resolved(o.logFile) == resolved(o.csvFile))
        return "--log and --csv name the same file";
    return {};
}

MeasureOutcome measureOnce(const MeasureOptions& o, std::ostream* out, std::ostream& err) {
    MeasureOutcome outcome;
    StoredMeasurement& stored = outcome.stored;
    Provenance provenance;
    provenance.startedAt = utcTimestampNow();
    provenance.connectionType = connectionTypeOf(o.bus, o.resource);
    provenance.address = o.resource.empty() ? std::to_string(o.address) : o.resource;

    TerminalPage page(o, err);
    TerminalMessenger messenger(page, err);
    page.notes = &messenger;
    std::unique_ptr<RunBus> ownBus;
    const InstrumentModel* model = nullptr;
    try {
        // A description read again for each run: one that no longer reads fails the run, not the program.
        model = &modelOf(o);
        if (o.runBus == nullptr)
            ownBus = std::make_unique<RunBus>(o.bus, o.benchFile, o.simSpeed);
    } catch (const std::exception& e) {
        err << terminalSafe(e.what()) << '\n';
        outcome.status = 2;
        stored.status = StoredStatus::Failed;
        stored.messages = {e.what()};
        return outcome;
    }
    RunBus& runBus = o.runBus != nullptr ? *o.runBus : *ownBus;
    Bus* bus = runBus.bus.get();
    // The waits take this run's Stop while it goes, and nothing of it afterwards.
    struct TakeStops {
        InterruptibleSleeper& wall;
        ~TakeStops() { wall.betweenSlices = nullptr; }
    } takeStops{*runBus.wall};
    runBus.wall->betweenSlices = [&page] { page.takeStop(); };

    // The messenger, the bus and the timer outlive the host, whose session's drivers use them until they
    // close. The session runs on a thread of its own in lockstep with this one: it waits for each thing it
    // tells to be shown here, so that the transcript is the same on every run, and what showing it throws
    // (an abort, an estimate that was all that was wanted) ends the run where it stands.
    KelvaneLibrary kelvane;
    DeferredTimer timer;
    SessionHost host(
        SessionServices{kelvane, messenger,
                        InstrumentServices{bus->visa(), bus->sleeper(), bus->stopwatch(), timer}},
        page, page, SessionOptions{.restoreWhenRunNeverStarts = false});
    host.setLockstep(true);
    page.host = &host;
    // The identity of the instrument connected; none when it could not be.
    const std::optional<std::string> identity =
        onSession(host, [&](MeasurementSession& s) -> std::optional<std::string> {
            s.chooseFitMethod(o.fitMethod);
            if (!s.connect(model->key, static_cast<int16_t>(o.address), o.resource))
                return std::nullopt;
            return runOrigin(s.state().connection).identification;
        });
    if (!identity) {
        const std::string where = o.resource.empty() ? gpibResourceName(o.address) : o.resource;
        err << "Not connected to the " << o.model << " at " << terminalSafe(where) << '\n';
        stored.status = StoredStatus::Failed;
        stored.messages = messenger.recorded().texts();
        stored.messages.push_back("Not connected to the " + o.model + " at " + where);
        stored.startedAt = provenance.startedAt;
        stored.endedAt = utcTimestampNow();
        stored.connectionType = provenance.connectionType;
        stored.address = provenance.address;
        return outcome;
    }
    provenance.instrumentIdentity = *identity;
    outcome.connected = true;
    if (o.connectOnly) {
        outcome.identity = *identity;
        outcome.status = 0;
        return outcome;
    }

    double started = bus->stopwatch().seconds();
    try {
        host.send([](MeasurementSession& s) { s.runClicked(); });
        page.runOn = host.shown().runActive();
        bus->sleeper().sleepMs(timer.ms());
        page.takeStop(); // an interrupt while armed stops the run after its first point
        started = bus->stopwatch().seconds();
        timer.fire(); // sends the tick, which returns once the run has ended
        page.runOn = false;
    } catch (const EstimateTaken&) {
        page.runOn = false;
        outcome.estimateSec = page.estimateSec;
        outcome.identity = provenance.instrumentIdentity;
        outcome.status = 0;
        return outcome;
    } catch (const RunAborted&) {
        page.runOn = false;
        outcome.aborted = true;
        page.setStatusText("");
        err << "Measurement aborted\n";
        // The log says why it holds no more, and why it may hold no data rate at all.
        const std::string reason = RunSignals::endRequested() ? "abandoned at a request to end the program"
                                                              : "abandoned by a second interrupt";
        const double ranSec = bus->stopwatch().seconds() - started;
        host.send([&](MeasurementSession& s) { s.abandonRun(reason, ranSec); });
    }
    page.showProgress();

    // A caller's log name that another program took in the meantime (two campaigns into one folder) is
    // passed over for the next one; once the log is kept that is no fault of the run. A name is known to
    // be taken when, after our write to it failed, a file holds it: the messages of that attempt go.
    std::vector<std::pair<size_t, size_t>> takenNames; // the messages shown while writing to each
    std::vector<std::function<std::string()>> places = o.logPlaces ? o.logPlaces() : logPlaces(o.logFile);
    if (o.logPlaces) {
        auto attempt = std::make_shared<std::pair<std::string, size_t>>();
        for (auto& place : places)
            place = [&messenger, &takenNames, attempt, place] {
                const size_t now = messenger.recorded().messages().size();
                std::error_code error;
                if (!attempt->first.empty() && std::filesystem::exists(attempt->first, error))
                    takenNames.emplace_back(attempt->second, now);
                *attempt = {std::string(), now};
                attempt->first = place(); // may raise: keepLog passes over such a place
                return attempt->first;
            };
    }
    const std::string logFile = keepLogWith(
        [&host](const std::string& path) {
            return onSession(host, [&path](MeasurementSession& s) { return s.writeLog(path); });
        },
        [&host] { return onSession(host, [](MeasurementSession& s) { return logFileLines(s.record()); }); },
        places, err);
    std::vector<Message> shown = messenger.recorded().messages();
    if (!logFile.empty())
        for (auto taken = takenNames.rbegin(); taken != takenNames.rend(); ++taken)
            shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(taken->first),
                        shown.begin() + static_cast<std::ptrdiff_t>(taken->second));
    if (!o.csvFile.empty())
        host.send([&o](MeasurementSession& s) { s.writeResultsCsv(o.csvFile, SystemClock()); });
    // What the session holds once the run and its files are done with.
    const SessionSnapshot ended = onSession(host, [](MeasurementSession& s) { return snapshotOf(s); });
    const ProgramState& state = ended.state;

    outcome.fitted = page.fitted;
    outcome.estimateSec = page.estimateSec;
    outcome.figures = hasJitterFigures(state.fit);
    if (page.fitted && !outcome.figures)
        err << "No jitter figures: " << noJitterFiguresReason(state.fit) << '\n';

    std::vector<std::string> messages;
    bool anyError = false;
    for (const Message& m : shown) {
        messages.push_back(m.text);
        anyError = anyError || m.severity == Severity::Error;
    }
    const std::string report =
        measureJsonReport(state, messages, logFile, page.readings,
                          outcome.aborted ? bus->stopwatch().seconds() - started : ended.elapsedSec);
    if (out != nullptr) {
        if (o.json)
            *out << report << '\n';
        else
            printResults(state, *out);
    }
    warnOfDeepExtrapolation(state, err);

    const RunTrace trace{page.readings, messages, provenance.startedAt, utcTimestampNow()};
    stored = onSession(host, [&](MeasurementSession& s) { return recordRun(s, trace, o.bus, report); });
    outcome.status =
        page.fitted && outcome.figures && !anyError && !outcome.aborted && !logFile.empty() ? 0 : 1;
    return outcome;
}

StoreLimits commandStoreLimits() {
    StoreLimits limits;
    if (const char* text = std::getenv("QUINDLE_TEST_STORE_TIMEOUT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms >= 1 && ms <= 600000)
            limits.timeout = std::chrono::milliseconds(ms);
    }
    limits.stopRequested = [] { return RunSignals::interrupts() >= 1; };
    return limits;
}

bool recordInStore(ResultStore& store, const StoredMeasurement& measurement, std::ostream& err) {
    try {
        const int64_t id = store.add(measurement);
        err << "stored as measurement " << id << " in " << terminalSafe(store.description()) << '\n';
        return true;
    } catch (const std::exception& e) {
        err << "The measurement was not stored: " << terminalSafe(e.what()) << '\n';
        return false;
    }
}

void followLive(MeasureOptions& o, LiveRun& live) {
    o.onReading = [&live](const ScanReading& r) { live.reading(storedReadingOf(r)); };
    o.onTimeLeft = [&live](std::optional<double> seconds) { live.timeLeft(seconds); };
    o.onFiguresSoFar = [&live](const std::map<std::string, double>& figures) { live.figuresSoFar(figures); };
}

StoredMeasurement liveRunHead(const MeasureOptions& o) {
    StoredMeasurement head;
    head.model = o.model;
    head.address = o.resource.empty() ? std::to_string(o.address) : o.resource;
    head.connectionType = connectionTypeOf(o.bus, o.resource);
    head.host = hostName();
    head.startedAt = utcTimestampNow();
    head.fit = fitMethodName(o.fitMethod); // the fit of its figures so far
    return head;
}

int runMeasure(const MeasureOptions& o, std::ostream& out, std::ostream& err) {
    std::unique_ptr<ResultStore> store;
    if (!o.db.empty()) {
        try {
            store = openResultStore(o.db, commandStoreLimits());
            store->checkWritable();
        } catch (const std::exception& e) {
            err << "--db: " << terminalSafe(e.what()) << '\n';
            return 2;
        }
    }
    if (!store) {
        RunSignals signals(kStopNote);
        return measureOnce(o, &out, err).status;
    }
    // The run is in the store from its start, its readings as they come, so that others see it measure.
    std::unique_ptr<LiveRun> live;
    try {
        live = std::make_unique<LiveRun>(o.db, commandStoreLimits(), liveRunHead(o), processWorkerName(),
                                         commandLeaseTiming());
    } catch (const std::exception& e) {
        err << "--db: " << terminalSafe(e.what()) << '\n';
        return 2;
    }
    MeasureOptions run = o;
    followLive(run, *live);
    RunSignals signals(kStopNote);
    const MeasureOutcome outcome = measureOnce(run, &out, err);
    try {
        live->finish(outcome.stored);
        err << "stored as measurement " << live->id() << " in " << terminalSafe(store->description()) << '\n';
    } catch (const std::exception& e) {
        err << "The measurement was not stored: " << terminalSafe(e.what()) << '\n';
        return 1;
    }
    return outcome.status;
}
