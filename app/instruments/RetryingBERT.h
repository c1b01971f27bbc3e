// SPDX-License-Identifier: MIT
// A tester whose operations are tried again after a time-out: each one that finds the instrument silent
// clears it, waits and starts over, up to a number of retries, so that a busy instrument or a gateway
// that dropped a reply costs a run one operation's time instead of the run.
#pragma once

#include "IBERT.h"
#include "Sleeper.h"

#include <functional>
#include <string>

class RetryingBERT : public IBERT {
public:
    // The wait after clearing a silent instrument, before the operation starts over, ms.
    static constexpr int kRetryWaitMs = 2000;

    // Says a retry, once the instrument was cleared and before the wait: what timed out, what is tried
    // again, whether the clear worked and which retry of how many.
    using RetryNote = std::function<void(const std::string&)>;

    // `retries` 0 gives `bert`'s operations as they are: the first time-out ends them.
    RetryingBERT(IBERT& bert, int retries, Sleeper& sleeper, RetryNote retried);
    ~RetryingBERT() override;
    RetryingBERT(const RetryingBERT&) = delete;
    RetryingBERT& operator=(const RetryingBERT&) = delete;

    bool doAutoAlign(double BERThreshold) override;
    EyeMeasurements getEyeMeasurements() override;
    double getDeltaBER(double delay) override;
    double getAccumulatedBER() override;
    void decideAccumulationsEarly(AccumulationDecision decided) override;
    std::optional<AccumulationCounts> lastEarlyDecision() const override;
    bool setupGatingByError() override;
    bool setSyncThreshold(double syncThreshold) override;
    double getSyncThreshold() override;
    bool clearInstrument() override;
    void retryTimeOuts(bool on) override { m_bert.retryTimeOuts(on); }
    InstrumentIdentity identity() const override;

private:
    // `operation()`, started over after each InstrumentSilent while retries are left; the last one's
    // InstrumentSilent goes to the caller as it came. `what` names the operation in a retry's note.
    template <typename Operation> auto retried(const std::string& what, Operation operation);

    IBERT& m_bert;
    int m_retries;
    Sleeper& m_sleeper;
    RetryNote m_note;
};
