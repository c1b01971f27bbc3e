// SPDX-License-Identifier: MIT
// A BERT on GPIB: identifying the instrument and the SCPI command set the QX-series testers share,
// spoken through a GpibSession. The operations are the QX318's; the other models override where their
// instrument differs.
#pragma once

#include "GpibSession.h"
#include "IBERT.h"
#include "InstrumentContext.h"
#include "InstrumentModels.h"

#include <functional>
#include <optional>
#include <string>

// What sets one GPIB model's command set apart from another's.
struct GpibDialect {
    bool (*identifies)(const std::string& idn); // the identification rule on the *IDN? reply
    const char* frequencyQuery;                 // query that answers the data rate in Hz
    const char* expectedIdentity;               // the identification rule in words, for a refusal
};

class GpibBERT : public IBERT {
public:
    bool doAutoAlign(double BERThreshold) override;
    EyeMeasurements getEyeMeasurements() override;
    double getDeltaBER(double delay) override;
    double getAccumulatedBER() override;
    void decideAccumulationsEarly(AccumulationDecision decided) override { m_decided = std::move(decided); }
    std::optional<AccumulationCounts> lastEarlyDecision() const override { return m_earlyDecision; }
    bool setupGatingByError() override;
    bool setSyncThreshold(double syncThreshold) override;
    double getSyncThreshold() override;
    bool clearInstrument() override { return m_session.clear(); }
    void retryTimeOuts(bool on) override { m_session.retryTimeOuts(on); }
    InstrumentIdentity identity() const override { return {m_deviceID, resourceName()}; }

    // The identification reply; "Unknown" until one was read.
    const std::string& deviceID() const { return m_deviceID; }
    // The VISA resource of the instrument at the connection's address: "GPIB0::17::INSTR".
    const std::string& resourceName() const { return m_session.resourceName(); }

protected:
    // Sets the model's heartbeat, then opens the session and identifies the instrument. A failure is
    // shown and leaves the connection type "None"; the object still exists.
    GpibBERT(const InstrumentContext& context, const InstrumentModel& model, const GpibDialect& dialect);

    GpibSession& session() { return m_session; }
    // Sends `command` and, when that succeeded, reads the reply into `reply` (left as it was when the
    // send failed). Returns whether the send succeeded. A read that fails with an error (a time-out)
    // raises InstrumentSilent: the operation cannot go on without the answer.
    bool query(const std::string& command, std::string& reply);
    void message(const std::string& text, const std::string& title = {});
    // `before`, the model's name, then `after`: "Could Not Start " "QX318" " Gating".
    std::string modelText(const std::string& before, const std::string& after = {}) const;
    // "Failed - <model> ED currently performing a gated measurement", sync on and, when `threshold` is
    // given, the eye BER threshold: the first steps of every alignment.
    bool beginAlignment(const double* threshold);
    // Puts the 0/1 threshold into auto mode; false (after its message) when the instrument refuses.
    bool autoThresholdMode();
    // Polls `statusQuery` up to `tries` times, sleeping `waitMs` after each answer other than "0"; on "0"
    // the stage's outcome is `onDone(reply)`. A poll the instrument does not take or answer raises
    // InstrumentSilent.
    bool pollStage(const std::string& statusQuery, int tries, int waitMs,
                   const std::function<bool(std::string&)>& onDone);

    // One stage of an alignment: a command that starts it, an optional settling wait, then the poll.
    struct AlignmentStage {
        std::string start;        // e.g. "SENSE1:EYE:TCENTER ONCE"
        std::string startFailure; // message when it cannot be sent
        int settleMs;             // wait after starting, before the first poll
        std::string statusQuery;  // answers "0" when the stage has finished
        int tries;
        int waitMs;          // between polls
        std::string failure; // message when the stage did not succeed
    };
    bool runAlignmentStage(const AlignmentStage& stage, const std::function<bool(std::string&)>& onDone);

    enum class Gate { StartFailed, Closed, TimedOut, Decided };
    // Opens the gate and polls it once a second for up to maxAccumTimeSec; stops it on time-out, or when
    // the counts read at a poll satisfy the early-decision rule. A poll the instrument does not take or
    // answer raises InstrumentSilent.
    Gate runGate();

    // The instrument's delay range in whole ps for a bit period in ps: into `eye`.
    virtual void delayRange(double bitPeriodPS, EyeMeasurements& eye) const;

    InstrumentContext m_context;

private:
    bool openAndIdentify();
    // Whether the open gate's counts so far (from its total error ratio and bit count) decide it.
    bool decidedEarly();
    // The "*IDN?" reply; none when it could not be had, with `failure` saying what the session could not
    // do (nothing is shown here).
    std::optional<std::string> getDeviceID(std::string& failure);

    const InstrumentModel& m_model;
    const GpibDialect& m_dialect;
    GpibSession m_session;
    std::string m_deviceID = "Unknown";
    AccumulationDecision m_decided;
    std::optional<AccumulationCounts> m_earlyDecision;
};
