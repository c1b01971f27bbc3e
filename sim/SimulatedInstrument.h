// SPDX-License-Identifier: MIT
// A simulated BERT: answers the SCPI commands of the GPIB drivers, or those of a model description,
// about one physical eye, with Poisson-distributed error counts and alignments and gates that take
// virtual time. A gate's errors are one counting process: its totals read while it is open agree with
// those read when it closes.
#pragma once

#include "EyeModel.h"
#include "InstrumentDialect.h"
#include "ModelDescription.h"
#include "VirtualClock.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Ways to make an instrument misbehave, for tests.
struct InstrumentFaults {
    bool noAnswer = false;               // queries are never answered: every read times out
    bool writeFails = false;             // nothing can be sent to it
    bool garbageReplies = false;         // every reply but the identification is not a number or status
    bool emptyReplies = false;           // every reply but the identification is an empty line
    std::optional<std::string> identity; // replaces the *IDN? reply
    bool alignNeverCompletes = false;
    bool alignFails = false;
    bool gateNeverCloses = false;     // the gate counts on, but never reports that it is done
    double delayReadbackOffsetPS = 0; // the delay read back differs from the one set
    long afterCommands = 0;           // the faults above start once this many commands were handled
    // For this long (virtual s) the instrument takes no command and answers nothing, as one that hangs
    // does, from the moment it has handled `silentAfterCommands` commands; then it goes on as before.
    double silentForSec = 0;
    long silentAfterCommands = 0;
};

class SimulatedInstrument {
public:
    SimulatedInstrument(SimulatedModel model, const EyeParameters& eye, VirtualClock& clock,
                        uint64_t seed = 1);
    // One that answers the commands of `description`, in its units and with its replies.
    SimulatedInstrument(const ModelDescription& description, const EyeParameters& eye, VirtualClock& clock,
                        uint64_t seed = 1);

    // Takes one command; a query's reply (ending in a line feed) is returned, nothing for a setting or
    // for a query the instrument does not answer.
    std::optional<std::string> handle(const std::string& command);
    // A device clear. It aborts the last gate while no command but the gate's own came after it (its
    // result may not have been taken), and gives back that gate's draws: the next gate counts what it
    // would have counted, so that a run that recovers from a silence measures what an undisturbed run
    // measures.
    void deviceClear();
    // Commands handled so far; those a silent instrument took no notice of are not among them.
    long commandsHandled() const { return m_commands; }
    // Device clears taken so far.
    long clears() const { return m_clears; }
    // Whether the instrument takes no commands now (the silence fault); starts the silence when due.
    bool silent();

    InstrumentFaults faults;
    // The faults in effect now: none until `faults.afterCommands` commands were handled.
    const InstrumentFaults& activeFaults() const;
    // The built-in model it is; a described instrument is none (throws std::bad_optional_access).
    SimulatedModel model() const { return m_model.value(); }
    bool described() const { return !m_model; }
    // The model's name: "QX318", or the description's.
    const std::string& name() const { return m_dialect.name; }
    const EyeModel& eye() const { return m_eye; }
    double delayPS() const { return m_delayPS; }
    double syncThreshold() const { return m_syncThreshold; }
    // The delta-BER refresh period of its model on GPIB (InstrumentModels.h) or of its description, s.
    double heartbeatSec() const { return m_dialect.heartbeatSec; }
    // Sets the data input delay the way the front panel would, clamped to the instrument's range.
    void setDelayPS(double delayPS);

    static std::string defaultIdentity(SimulatedModel model);
    static const char* modelName(SimulatedModel model);

private:
    // The reply to a query; none for a setting.
    std::optional<std::string> perform(const InstrumentDialect::Found& found);
    std::string stepStatus(int step);
    std::string number(double value) const;
    // A delay in picoseconds in the dialect's delay unit, and back.
    double delayInUnit(double delayPS) const;
    double delayFromUnit(double value) const;
    bool aligning(double started, double duration) const;
    void startGate();
    void stopGate();
    void closeGateIfDone();
    // Bits compared and errors counted by the gate so far (or when it closed).
    void gateTotals(double& bits, double& errors);
    // Errors the open gate has counted by `now` (virtual s).
    double errorsBy(double now) const;
    long long poisson(double mean);

    long m_commands = 0;          // handled so far
    double m_silenceStarted = -1; // when the silence fault began, virtual s; -1 before it did
    long m_clears = 0;            // device clears taken
    // The generator as it was before the last gate drew, while no command but the gate's own came since.
    std::optional<std::mt19937_64> m_beforeUnreadGate;
    std::optional<SimulatedModel> m_model; // none for a described instrument
    InstrumentDialect m_dialect;
    EyeModel m_eye;
    VirtualClock& m_clock;
    std::mt19937_64 m_random;

    double m_delayPS = 0;
    double m_syncThreshold = 1e-4;
    double m_eyeThreshold = 1e-3;
    bool m_autoThreshold = false;
    std::string m_statusText;
    std::vector<double> m_stepStarted; // when each alignment step was started, virtual s; -1 before

    int m_gateErrors = 10;
    bool m_gateOpen = false;
    double m_gateStarted = 0;
    double m_gateDuration = 0; // virtual seconds until the error count is reached
    double m_gateBER = 0;
    bool m_gateCountsOn = false; // the gate never closes by itself, however many errors it counts
    double m_gateStopped = -1;
    double m_stoppedErrors = 0;
    // The seed of the gate's own draws, and the errors that fall within its span: before the error that
    // closes it, or within the time a gate that never closes counts over.
    uint64_t m_gateSeed = 0;
    long long m_gateSpanErrors = 0;
};
