// SPDX-License-Identifier: MIT
// "quindle-cli measure": one whole measurement run without a window, from connecting the instrument to
// the jitter figures and the log file.
#pragma once

#include "FitMethod.h"
#include "MeasurementSession.h"
#include "ResultStore.h"
#include "ScanReading.h"
#include "SetupParameters.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Bus;
class BusTurns;
class InterruptibleSleeper;
class LiveRun;

// The bus of one or more runs, with the waits that take Ctrl-C: kept across a campaign's runs, so that
// its instruments go on from where the run before left them, as a bench's do. One thread uses it at a
// time.
struct RunBus {
    // Throws as Bus does; `turns` as Bus takes them.
    RunBus(const std::string& busName, const std::string& benchFile, std::optional<double> simSpeed,
           BusTurns* turns = nullptr);
    ~RunBus();
    RunBus(const RunBus&) = delete;
    RunBus& operator=(const RunBus&) = delete;
    std::unique_ptr<InterruptibleSleeper> wall;
    std::unique_ptr<Bus> bus;
};

struct MeasureOptions {
    std::string bus = "sim";
    std::string benchFile;
    std::string model;     // QX318, QX460 or QX316, or the name a model file gives
    std::string modelFile; // the description of a model the program has no driver of its own for
    int address = 17;
    std::string resource;   // a LAN or USB instrument's resource string, in place of the address
    SetupParameters setup;  // the setup page's choices; manualStartEdges with the typed edges
    double leftStartPS = 0; // typed start edges, with setup.manualStartEdges
    double rightStartPS = 0;
    std::string logFile; // empty: a time-stamped name in the current folder
    std::string csvFile; // empty: no export
    bool json = false;
    std::optional<double> simSpeed; // virtual seconds per wall second; none: unpaced
    FitMethod fitMethod;
    std::string db; // a results store to record the measurement in; empty: none
    // Whether a first interrupt stops the run after its current point (a campaign lets it finish).
    bool firstInterruptStops = true;
    // Told the run's estimate of its time (s) before its first point, after it was printed.
    std::function<void(double)> onEstimate;
    // Whether the run ends once it has estimated its time, before its first point, logging nothing.
    bool estimateOnly = false;
    // Whether it ends once the instrument is connected and identified, measuring nothing.
    bool connectOnly = false;
    // Told each reading as it is taken, and then the run's time left (s; none once it ends), on the
    // calling thread.
    std::function<void(const ScanReading&)> onReading;
    std::function<void(std::optional<double>)> onTimeLeft;
    // The figures of the points so far by the run's fit (storedFiguresOf), after each reading once both
    // edges give them.
    std::function<void(const std::map<std::string, double>&)> onFiguresSoFar;
    // The bus to run on, kept by the caller; none: a bus of the run's own from `bus`, `benchFile` and
    // `simSpeed`.
    RunBus* runBus = nullptr;
    // Where the log goes, in the order keepLog tries them; none: logFile, then fresh names.
    std::function<std::vector<std::function<std::string()>>()> logPlaces;
};

// What one run gave.
struct MeasureOutcome {
    int status = 1; // as runMeasure exits: 0, 1, or 2 when the bus could not be had
    bool fitted = false;
    bool figures = false;
    bool connected = false;
    bool aborted = false; // by a second interrupt or a request to end the program
    // The run's own estimate of its time before its first point, s of instrument time; none when it
    // ended before it.
    std::optional<double> estimateSec;
    std::string identity; // the instrument's identification, with estimateOnly
    // The run as the results store keeps it, with its status (done, failed, abandoned); the campaign
    // fields are left to the caller.
    StoredMeasurement stored;
};

// Runs the measurement. Status texts, messages and one line per measured point go to `err` as they
// happen; the figures (or the JSON report) to `out` at the end. The log file is always written, also
// after a stop, too few points or an abort by a second interrupt. Returns 0 when the run was fitted
// without an error message, 1 otherwise.
int runMeasure(const MeasureOptions& options, std::ostream& out, std::ostream& err);

struct InstrumentModel;
// The model entry the options name: their model file's, or the built-in model of that name. Throws
// DescriptionError for a model file that cannot be used, and std::invalid_argument for a model without a
// driver.
const InstrumentModel& modelOf(const MeasureOptions& options);
// Reads model file `path` into `options` (its name as their model); throws as modelOf.
void useModelFile(MeasureOptions& options, const std::string& path);

// One run as runMeasure makes it, the figures (or JSON) printed to `out` when given. Interrupts are
// taken only while a RunSignals exists. Never throws for the run's own failures: they are in the outcome.
// The session runs on a thread of its own; what it tells is shown on the calling thread.
MeasureOutcome measureOnce(const MeasureOptions& options, std::ostream* out, std::ostream& err);

// Has `live` take the run's readings, time left and figures so far as `options` measures them.
void followLive(MeasureOptions& options, LiveRun& live);

// A run of `options` as the store keeps it from its start: its model, address, connection, host, start
// and fit.
StoredMeasurement liveRunHead(const MeasureOptions& options);

// The time bound of a command's store operations (10 s), and the stop that ends one sooner: an interrupt,
// or a request to end the program. QUINDLE_TEST_STORE_TIMEOUT_MS in the environment sets another bound,
// for tests only.
StoreLimits commandStoreLimits();

// Adds `measurement` to `store` and says under which id on `err`, or that it was not stored and why.
// Returns whether it was stored.
bool recordInStore(ResultStore& store, const StoredMeasurement& measurement, std::ostream& err);

// Writes the log of the session's run to the first of `places` that takes it, each place worked out (a path;
// empty: none there) only when the places before it failed, one that raises passed over. Should every place
// fail, says that the measurement was not saved and gives the whole log on `err`, for the user to keep
// by hand. Returns where the log went, or nothing.
std::string keepLog(MeasurementSession& session, const std::vector<std::function<std::string()>>& places,
                    std::ostream& err);

// Checks what can be checked before measuring: the bus, the bench file and the files to be written
// (which must not exist yet, in folders that do). Returns an empty text, or what is wrong.
std::string checkMeasureOptions(const MeasureOptions& options);
