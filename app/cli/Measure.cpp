// SPDX-License-Identifier: MIT
// "quindle-cli measure": one whole measurement run without a window.
#include "Measure.h"

#include "Bus.h"
#include "Clock.h"
#include "InstrumentModels.h"
#include "InstrumentResource.h"
#include "JsonReport.h"
#include "KelvaneLibrary.h"
#include "LogAnalysis.h"
#include "LogFile.h"
#include "MeasurementSession.h"
#include "NumberFormat.h"
#include "RunTimeEstimate.h"
#include "TerminalText.h"
#include "TextFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Interrupts (Ctrl-C) received during the run. A signal handler can do no more than count, so this one
// value lives outside the program state.
volatile std::sig_atomic_t interruptCount = 0;
// Set when the run is abandoned at a request to end the program rather than by a second interrupt.
volatile std::sig_atomic_t endRequested = 0;

// Said at once, from the handler itself (write is safe there), so that an interrupt during a long wait
// on the instrument is seen to have been taken.
constexpr char kStopNote[] = "Interrupted: the run stops after the current point; interrupt again to abort\n";
constexpr char kAbortNote[] = "Interrupted again: the run is abandoned\n";

extern "C" void countInterrupt(int) {
    interruptCount = interruptCount + 1;
    if (interruptCount == 1)
        static_cast<void>(::write(STDERR_FILENO, kStopNote, sizeof kStopNote - 1));
    else if (interruptCount == 2)
        static_cast<void>(::write(STDERR_FILENO, kAbortNote, sizeof kAbortNote - 1));
}

// The second interrupt: the run is abandoned where it stands. Not a std::exception, so that no handler
// of a failure inside the run takes it for one.
struct RunAborted {};

void abortIfInterruptedTwice() {
    if (interruptCount >= 2)
        throw RunAborted{};
}

// A request to end the program (the terminal closed, a kill): the run is abandoned, as by a second
// interrupt, so that the log is still written.
extern "C" void abandonRun(int) {
    interruptCount = 2;
    endRequested = 1;
}

// While it exists: interrupts are counted and a request to end abandons the run. The previous handling
// comes back afterwards. (A closed output pipe is ignored for the whole program; see main.)
class RunSignals {
public:
    RunSignals() {
        interruptCount = 0;
        endRequested = 0;
        set(SIGINT, countInterrupt, m_int);
        set(SIGTERM, abandonRun, m_term);
        set(SIGHUP, abandonRun, m_hup);
    }
    ~RunSignals() {
        ::sigaction(SIGINT, &m_int, nullptr);
        ::sigaction(SIGTERM, &m_term, nullptr);
        ::sigaction(SIGHUP, &m_hup, nullptr);
    }
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;

private:
    static void set(int signal, void (*handler)(int), struct sigaction& previous) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &previous);
    }
    struct sigaction m_int {};
    struct sigaction m_term {};
    struct sigaction m_hup {};
};

// Waits in real time in short slices, so that a second interrupt ends even an hour-long accumulation,
// and a first one is taken during the instrument's wait, as a Stop click is in the window.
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

// The one-shot timer of the command line: the run waits out the arming time itself, then fires it.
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
// the command line's.
class TerminalPage : public SessionEvents, public SetupSource {
public:
    TerminalPage(const MeasureOptions& options, std::ostream& err) : m_options(options), m_err(err) {}
    ~TerminalPage() override { finishLine(); }
    TerminalPage(const TerminalPage&) = delete;
    TerminalPage& operator=(const TerminalPage&) = delete;

    MeasurementSession* session = nullptr;
    std::vector<ScanReading> readings;
    bool fitted = false;

    RunSetup runSetup() override { return {m_options.setup, m_options.leftStartPS, m_options.rightStartPS}; }
    void setProgress(int percent) override {
        m_progress = percent;
        m_progressShown = false;
    }
    void setStatusText(const std::string& text) override {
        showProgress();
        if (!text.empty())
            m_err << "status: " << text << '\n';
    }
    void processPendingEvents() override {
        abortIfInterruptedTwice();
        takeStop();
    }
    void calculationsDone() override { fitted = true; }
    void readingTaken(const ScanReading& r) override {
        readings.push_back(r);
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
            m_err << "estimate: " << timeLeftText(*seconds, true) << '\n';
        } else {
            finishLine(seconds ? "  " + timeLeftText(*seconds, false) : "");
        }
    }
    void finishLine(const std::string& suffix = "") {
        if (m_pendingLine.empty())
            return;
        m_err << m_pendingLine << suffix << '\n';
        m_pendingLine.clear();
    }

    // A first interrupt stops the run, once.
    void takeStop() {
        if (interruptCount >= 1 && !m_stopTaken && session != nullptr && session->runActive()) {
            m_stopTaken = true;
            session->stopClicked();
        }
    }
    void showProgress() {
        finishLine();
        if (!m_progressShown && m_progress > 0)
            m_err << "progress " << m_progress << "%\n";
        m_progressShown = true;
    }

private:
    const MeasureOptions& m_options;
    std::ostream& m_err;
    std::string m_pendingLine; // the last point's, until its estimate ends it
    int m_progress = 0;
    bool m_progressShown = true;
    bool m_stopTaken = false;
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
    const std::filesystem::path base = folder / MakeFileName("JitterLog", SystemClock());
    std::filesystem::path candidate = base;
    std::error_code error;
    for (int n = 2; std::filesystem::exists(candidate, error) && n < 1000; ++n)
        candidate = base.parent_path() / (base.stem().string() + "-" + std::to_string(n) + ".txt");
    return folder == "." ? candidate.filename().string() : candidate.string();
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

std::string keepLog(MeasurementSession& session, const std::vector<std::function<std::string()>>& places,
                    std::ostream& err) {
    for (const auto& place : places) {
        std::string path;
        try {
            path = place();
        } catch (const std::exception&) {
            continue; // no name to be had there: the next place
        }
        if (!path.empty() && session.writeLog(path)) {
            err << "saved measurements to: " << terminalSafe(path) << '\n';
            return path;
        }
    }
    err << "The measurement was not saved: no folder took the log file. Here is the whole log; paste it "
           "into a file to keep it:\n";
    for (const std::string& line : logFileLines(session.record()))
        err << terminalSafe(line) << '\n';
    return {};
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

int runMeasure(const MeasureOptions& o, std::ostream& out, std::ostream& err) {
    RunSignals signals;
    InterruptibleSleeper wall;
    TerminalPage page(o, err);
    wall.betweenSlices = [&page] { page.takeStop(); };
    TerminalMessenger messenger(page, err);
    std::unique_ptr<Bus> bus;
    try {
        bus = std::make_unique<Bus>(o.bus, o.benchFile, o.simSpeed, &wall);
    } catch (const std::exception& e) {
        err << terminalSafe(e.what()) << '\n';
        return 2;
    }

    // The messenger and the bus outlive the session, whose drivers use them until they close.
    KelvaneLibrary kelvane;
    DeferredTimer timer;
    auto session = std::make_unique<MeasurementSession>(
        SessionServices{kelvane, messenger,
                        InstrumentServices{bus->visa(), bus->sleeper(), bus->stopwatch(), timer}},
        page, page, SessionOptions{.restoreWhenRunNeverStarts = false});
    page.session = session.get();
    session->chooseFitMethod(o.fitMethod);
    const InstrumentModel* model = findGpibModel(o.model);
    if (!session->connect(model != nullptr ? model->key : o.model, static_cast<int16_t>(o.address),
                          o.resource)) {
        err << "Not connected to the " << o.model << " at "
            << terminalSafe(o.resource.empty() ? gpibResourceName(o.address) : o.resource) << '\n';
        return 1;
    }

    bool aborted = false;
    double started = bus->stopwatch().seconds();
    try {
        session->runClicked();
        bus->sleeper().sleepMs(timer.ms());
        page.takeStop(); // an interrupt while armed stops the run after its first point
        started = bus->stopwatch().seconds();
        timer.fire();
    } catch (const RunAborted&) {
        aborted = true;
        page.setStatusText("");
        err << "Measurement aborted\n";
        // The log says why it holds no more, and why it may hold no data rate at all.
        session->abandonRun(endRequested ? "abandoned at a request to end the program"
                                         : "abandoned by a second interrupt",
                            bus->stopwatch().seconds() - started);
    }
    page.showProgress();

    const ProgramState& state = session->state();
    const std::string logFile = keepLog(*session, logPlaces(o.logFile), err);
    if (!o.csvFile.empty())
        session->writeResultsCsv(o.csvFile, SystemClock());

    const bool figures = hasJitterFigures(state.fit);
    if (page.fitted && !figures)
        err << "No jitter figures: " << noJitterFiguresReason(state.fit) << '\n';

    if (o.json)
        out << measureJsonReport(state, messenger.recorded().texts(), logFile, page.readings,
                                 aborted ? bus->stopwatch().seconds() - started : session->elapsedSec())
            << '\n';
    else
        printResults(state, out);
    warnOfDeepExtrapolation(state, err);

    return page.fitted && figures && !messenger.recorded().anyError() && !aborted && !logFile.empty() ? 0 : 1;
}
