// SPDX-License-Identifier: MIT
// A BERT on GPIB: identifying the instrument and the SCPI command set the QX-series testers share,
// spoken through a GpibSession. The operations are the QX318's; the other models override where their
// instrument differs.
#pragma once

#include "GpibSession.h"
#include "IBERT.h"
#include "InstrumentContext.h"
#include "InstrumentModels.h"
#include "NumberFormat.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What sets one GPIB model's command set apart from another's: the QX318's commands unless changed.
// Commands that carry a number are made by functions, so that each command set writes its numbers its
// own way.
struct GpibDialect {
    std::function<bool(const std::string& idn)> identifies; // the identification rule on the reply
    std::string identificationQuery = "*IDN?";
    std::string expectedIdentity; // the identification rule in words, for a refusal
    int timeoutMs = 5000;         // the I/O time-out of every exchange

    // A number as messages show it.
    std::function<std::string(double)> numberText = formatGeneral;

    // The data input delay, set from s and read back in the delay unit.
    std::function<std::string(double seconds)> setDelay = [](double s) {
        return "INPUT1:DELAY " + formatGeneral(s);
    };
    std::string delayQuery = "INPUT1:DELAY?";
    double secondsPerDelayUnit = 1; // a delay reply in s
    double psPerDelayUnit = 1e12;   // a delay reply (the eye width and centre too) in ps
    double delayToleranceSec = 1e-12;
    int delaySettleMs = 500;

    std::string frequencyQuery = "SENSE2:FREQ?"; // the data rate
    double hertzPerRateUnit = 1;                 // its reply in Hz
    std::string widthQuery = "SENSE1:EYE:WIDTH?";
    std::string centreQuery = "INPUT1:DELAY?";
    std::string deltaQuery = "FETCH:SENSE1:ERATIO:DELTA?";

    std::string gateSingle = "SENSE1:GATE:MODE SINGLE"; // empty: not sent
    std::string gateByError = "SENSE1:GATE:MANNER ERR"; // empty: not sent
    std::function<std::string(int errors)> setErrorCount = [](int errors) {
        return "SENSE1:GATE:PERIOD:ERR " + std::to_string(errors);
    };
    std::string gateStart = "SENSE1:GATE:STATE ON";
    std::string gateStateQuery = "SENSE1:GATE:STATE?";
    std::string gateClosed = "0"; // the state reply of a closed gate
    double gatePeriodSec = 1;     // between state polls
    std::string gateStop = "SENSE1:GATE:STATE OFF";
    std::string totalsQuery = "FETCH:SENSE1:ERATIO:TOTAL?";
    std::string bitsQuery = "FETCH:SENSE2:BCOUNT?";

    std::string syncOn = "SENSE1:SYNC ON";
    std::function<std::string(double ber)> setEyeThreshold = [](double ber) {
        return "SENSE1:EYE:THR " + formatGeneral(ber);
    };
    std::string autoThreshold = "SENSE1:VOLT:ZOTH:AUTO ON";
    std::string autoThresholdQuery = "SENSE1:VOLT:ZOTH:AUTO?";
    std::string autoThresholdRefused = "0";

    std::function<std::string(double ber)> setSyncThreshold = [](double ber) {
        return "SENSE1:SYNC:THR " + formatGeneral(ber);
    };
    std::string syncQuery = "SENSE1:SYNC:THR?";
    int syncSettleMs = 200;
    double syncTolerance = 1e-12;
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
    GpibBERT(const InstrumentContext& context, const InstrumentModel& model, GpibDialect dialect);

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
    // One stage of an alignment: a command that starts it, an optional settling wait, then the poll.
    struct AlignmentStage {
        std::string start;        // e.g. "SENSE1:EYE:TCENTER ONCE"
        std::string startFailure; // message when it cannot be sent
        int settleMs;             // wait after starting, before the first poll
        std::string statusQuery;  // answers one of `success` when the stage has finished
        int tries;
        int waitMs;          // between polls
        std::string failure; // message when the stage did not succeed
        std::vector<std::string> success = {"0"};
        std::vector<std::string> failed = {}; // replies that end the stage as failed
    };
    // Polls the stage's status up to its tries, sleeping its wait after each answer that neither succeeds
    // nor fails; on a success the stage's outcome is `onDone(reply)`. A poll the instrument does not take
    // or answer raises InstrumentSilent.
    bool pollStage(const AlignmentStage& stage, const std::function<bool(std::string&)>& onDone);
    bool runAlignmentStage(const AlignmentStage& stage, const std::function<bool(std::string&)>& onDone);

    enum class Gate { StartFailed, Closed, TimedOut, Decided };
    // Opens the gate and polls it once a period for up to maxAccumTimeSec; stops it on time-out, or when
    // the counts read at a poll satisfy the early-decision rule. A poll the instrument does not take or
    // answer raises InstrumentSilent.
    Gate runGate();
    // The BER of a gate that closed, as the total reads, 0 included; -1 when it did not close or the total
    // could not be asked for. For a tester without a bit count: no resolution, and no error trap.
    double plainAccumulatedBER();

    // The instrument's delay range in whole ps for a bit period in ps: into `eye`. From minus to plus
    // half a bit period.
    virtual void delayRange(double bitPeriodPS, EyeMeasurements& eye) const;
    // A delay range over one bit period from zero.
    static void delayRangeFromZero(double bitPeriodPS, EyeMeasurements& eye);
    const GpibDialect& dialect() const { return m_dialect; }

    InstrumentContext m_context;

private:
    bool openAndIdentify();
    // Whether the open gate's counts so far (from its total error ratio and bit count) decide it.
    bool decidedEarly();
    // The identification reply; none when it could not be had, with `failure` saying what the session could
    // not do (nothing is shown here).
    std::optional<std::string> getDeviceID(std::string& failure);

    const InstrumentModel& m_model;
    GpibDialect m_dialect;
    GpibSession m_session;
    std::string m_deviceID = "Unknown";
    AccumulationDecision m_decided;
    std::optional<AccumulationCounts> m_earlyDecision;
};
