// SPDX-License-Identifier: MIT
// The measurement session: the one place that assembles the engine. It owns the program state (record,
// fit results, intervals, connection), the chart model, the fit, the scan and the run control, and
// offers what the front ends do: read and write a log, export the results, pick a limit, choose the
// fit, run and stop. Every fit ends with its intervals here. What happens is told to one SessionEvents;
// what asks a person goes to the injected messenger; the setup of a run comes from a SetupSource.
#pragma once

#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "BathtubScan.h"
#include "Clock.h"
#include "InstrumentContext.h"
#include "KelvaneLibrary.h"
#include "Messenger.h"
#include "OverlayMeasurement.h"
#include "ProgramState.h"
#include "RunControl.h"
#include "RunOutcome.h"
#include "SessionEvents.h"
#include "SetupSource.h"
#include "Sleeper.h"
#include "Stopwatch.h"
#include "StoredRecord.h"
#include "Visa.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The bus the instruments are on, and how a run waits and keeps time.
struct InstrumentServices {
    VisaLibrary& visa;
    Sleeper& sleeper;           // instrument waits
    const Stopwatch& stopwatch; // instrument time
    OneShotTimer& runTimer;     // arms a run
};

// What a session waits on and reports through, handed to it by its front end. A session without
// instruments reads, fits and writes files only: it connects to nothing, and so never runs.
struct SessionServices {
    KelvaneLibrary& kelvane;
    Messenger& messenger;
    std::optional<InstrumentServices> instruments;
};

struct SessionOptions {
    // A run that ends before its first point gives the measurement before it back (the window); without,
    // the record keeps the run's setup and fault, to be logged (the command line).
    bool restoreWhenRunNeverStarts = true;
    // Refits behind each interval; fewer only where the intervals' width does not matter.
    int intervalResamples = 1000;
};

// Asks for the path of a file to write; none when the user cancelled.
using PathChooser = std::function<std::optional<std::string>()>;

class MeasurementSession {
public:
    MeasurementSession(SessionServices services, SessionEvents& events, SetupSource& setup,
                       SessionOptions options = {});
    ~MeasurementSession();
    MeasurementSession(const MeasurementSession&) = delete;
    MeasurementSession& operator=(const MeasurementSession&) = delete;

    const ProgramState& state() const { return m_state; }
    const MeasurementRecord& record() const { return m_state.record; }
    const BathtubChartModel& chart() const { return m_chart; }
    // The state itself, for setting a scene no operation makes: an instrument a test scripts, a record
    // built by hand. Front ends use the operations.
    ProgramState& stateForSetUp() { return m_state; }
    BathtubChartModel& chartForSetUp() { return m_chart; }

    // Resets the record's setup, frequency and figures, and has the page empty what it shows of them.
    void initializeValues();

    // "Read From File": the file is read into a copy of the record, reset as initializeValues does. A file
    // that cannot be read whole changes nothing and returns false. A file read whole replaces the record;
    // the fit results, intervals and every chart series start empty, the limit index follows the stored
    // limit, the counts of its points are unknown, and the record is shown and fitted with warnings.
    // Ignored while a run is armed or running. Returns true when the file was read.
    bool readLogFile(const std::string& path);
    // A run a results store holds, from its log: read as "Read From File" reads a file, then fitted by
    // the fit that made its stored figures, with the counts of its points and the instrument that measured
    // it as stored, so that it shows what the run showed. The session's fit becomes that fit. Returns true
    // when the log was read.
    bool openStoredRun(const StoredRun& run);
    // A measurement already in memory, shown and fitted as a file read whole is; `logFile` is where it
    // is kept, if anywhere, `origin` what is known of the instrument that measured it, and `counts` the
    // errors and bits of its points where they are known.
    void adoptMeasurement(const MeasurementRecord& record, const std::string& logFile = {},
                          const MeasurementOrigin& origin = {}, const ErrorCounts& counts = {});
    // The command line's analysis: resets the figures, reads `path` into the record (a file read in part
    // is still shown and fitted), then picks list entry `limitIndex` when one is given. Returns true when
    // the whole file was read.
    bool analyzeLogFile(const std::string& path, std::optional<int> limitIndex = std::nullopt);

    // Whether a measurement is there to log or save: points measured or read.
    bool hasPoints() const;
    // "Log To File": with no points, a warning and nothing asked; otherwise the path is asked for and the
    // log written. Nothing during a run, which may still add points. Returns true when a log was written.
    bool logToFile(const PathChooser& choosePath);
    // Writes the log to `path`; its failure is shown. Returns true when written.
    bool writeLog(const std::string& path);
    // The results as CSV, asked for as logToFile is, and not during a run either; `clock` dates the file.
    // Returns true when written.
    bool saveResultsCsv(const PathChooser& choosePath, const Clock& clock);
    bool writeResultsCsv(const std::string& path, const Clock& clock);
    // The log the measurement was read from or last written to; empty when it was never logged.
    const std::string& logFile() const { return m_logFile; }
    // Whether the points on show came from a run and were not logged since.
    bool hasUnloggedPoints() const { return m_unlogged; }

    // Takes list entry `index` as the extrapolation limit and fits again, warnings suppressed, when each
    // edge has the minimum of points. During a run only the limit is kept: the run's own fit uses it.
    // Returns true when it fitted again.
    bool pickExtrapolationLimit(int index);
    // Takes `method` for every fit from now on and fits again, warnings suppressed, when each edge has
    // the minimum of points and no run is on (the run's own fit then uses it). Returns true when it
    // fitted again.
    bool chooseFitMethod(const FitMethod& method);

    // A measurement read only to be drawn over this one, fitted by this session's method as `analyze` fits
    // a file; none when the file cannot be read whole (the read's message is shown).
    std::optional<OverlayMeasurement> readOverlay(const std::string& path);
    // Fits an overlay again by this session's method, after the method changed. A fault is shown, and
    // leaves the overlay without curves or TJ.
    void refitOverlay(OverlayMeasurement& overlay);
    // The best estimate's fitted curves, in series 4 and 5, for a chart to draw beside the chosen fit's.
    const BathtubChartModel& bestCurves() const { return m_bestCurves; }

    // Run and Stop, and the run's state (see RunControl).
    void runClicked();
    void stopClicked() { m_run->stopClicked(); }
    // The Stop a front end takes at once, from its own thread, ahead of its stopClicked.
    void requestStop() { m_run->requestStop(); }
    const RunControl& runControl() const { return *m_run; }
    bool runActive() const { return m_run->active(); }
    // The instrument time now, s: the bench's virtual clock, or the system's monotonic one.
    double instrumentSeconds() const { return m_instruments.stopwatch.seconds(); }
    // Stopwatch seconds the last run's scan took; its text is the record's elapsedTime.
    double elapsedSec() const { return m_elapsedSec; }
    // Whether the last run stored a point: one that did not changed nothing a window keeps.
    bool measuredPoints() const { return m_measuredPoints; }
    // The readings the last scan took.
    int readingsTaken() const { return m_scan->readingsTaken(); }
    // How the last run ended, and why where it failed or was abandoned.
    const RunOutcome& runOutcome() const { return m_outcome; }
    // A run abandoned where it stands (an abort that passed through the run): the record says why and
    // how long it ran, and holds the setup it was run with even when it was abandoned before it began.
    void abandonRun(const std::string& reason, double elapsedSec);

    // Connects the instrument of connection key `key` at GPIB address `address` in place of the one
    // connected; what failed is shown. Refused (false) while a run is on. Returns true when the
    // instrument is connected.
    // `resource`, when given, is where the instrument is instead of `address` on the GPIB: a LAN or USB
    // resource string.
    bool connect(const std::string& key, int16_t address, const std::string& resource = {});
    // What a driver is made with: the record, the connection, the messenger and the bus of this session.
    InstrumentContext instrumentContext();

private:
    void measure(const StopFlag& stopRequested);
    // "Read From File" of a file, or of a stored run's log with what the store adds.
    bool openLog(const std::string& path, const MeasurementOrigin& origin, const ErrorCounts& counts,
                 const StoredRun* stored);
    // Takes the run's setup, start delays and labels from the setup source, with the instrument connected.
    void takeRunSetup();
    // Shows the setup, plots and fits what the record holds, with warnings; false after a failure of the
    // sequence, said as "Error in read file operation: ".
    bool showAndFit();
    // Plots the record's points, the busy pointer on; a failure is shown.
    void graphMeasurements();
    // Fits the record, takes the outcome into the state and the chart, shows its messages and computes
    // its intervals. A fault in the jitter arithmetic is left to the caller, who words it.
    FitOutcome fitRecord(bool warnings);
    // Fits again, warnings suppressed, and shows the figures.
    void refit();
    bool enoughPoints() const;
    void emptyFigures();
    // Sets the best estimate, and its curves for the chart.
    void setBest(BestEstimate best);
    struct Shown;
    void showAgain(const Shown& before);

    struct Offline;

    KelvaneLibrary& m_kelvane;
    Messenger& m_messenger;
    std::unique_ptr<Offline> m_offline;
    InstrumentServices m_instruments;
    SessionEvents& m_events;
    SetupSource& m_setup;
    SessionOptions m_options;
    ProgramState m_state;
    BathtubChartModel m_chart;
    BathtubChartModel m_bestCurves;
    BathtubFit m_fit;
    std::unique_ptr<BathtubScan> m_scan;
    std::unique_ptr<RunControl> m_run;
    std::string m_logFile;
    bool m_unlogged = false;
    bool m_runSetupTaken = false;
    double m_elapsedSec = 0;
    bool m_measuredPoints = false;
    RunOutcome m_outcome;
    // Whether the last run was stopped or given up before it measured all it planned.
    bool endedEarly() const { return m_outcome.end == RunEnd::Stopped || m_outcome.end == RunEnd::Abandoned; }
};
