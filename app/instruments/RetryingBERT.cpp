// SPDX-License-Identifier: MIT
// A tester whose operations are tried again after a time-out.
#include "RetryingBERT.h"

#include "InstrumentSilent.h"
#include "NumberFormat.h"

#include <utility>

// With retries at zero or below, the wrapped tester's time-out handling is left as it is, both
// here and in the destructor.
RetryingBERT::RetryingBERT(IBERT& bert, int retries, Sleeper& sleeper, RetryNote retried)
    : m_bert(bert), m_retries(retries), m_sleeper(sleeper), m_note(std::move(retried)) {
    // A command that could not be sent in time is tried again as a reply that never came is.
    if (m_retries > 0)
        m_bert.retryTimeOuts(true);
}

// Turns the setting off only if the constructor turned it on. It sets false rather than restoring
// an earlier value.
RetryingBERT::~RetryingBERT() {
    if (m_retries > 0)
        m_bert.retryTimeOuts(false);
}

// The return type is deduced from the operation. Counting starts at 1, so with m_retries 2 the
// operation runs at most three times: failures at retry 1 and 2 lead to another try, and the third
// failure, at retry 3, which is greater than 2, is rethrown.
template <typename Operation> auto RetryingBERT::retried(const std::string& what, Operation operation) {
    for (int retry = 1;; ++retry) {
        try {
            // Only InstrumentSilent is caught; any other exception reaches the caller on the first
            // failure.
            return operation();
        } catch (const InstrumentSilent& e) {
            if (retry > m_retries)
                throw;
            // A clear that fails is no reason to give up: the retry finds out whether the instrument
            // answers again.
            const bool cleared = m_bert.clearInstrument();
            // The note is optional. The wait appears in seconds through formatGeneral of
            // kRetryWaitMs divided by 1000.
            if (m_note)
                m_note(std::string(e.what()) + " while " + what + ": " +
                       (cleared ? "cleared it" : "could not clear it") + ", trying again in " +
                       formatGeneral(kRetryWaitMs / 1000.0) + " s (retry " + std::to_string(retry) + " of " +
                       std::to_string(m_retries) + ")");
            // Waits through the injected Sleeper, so tests and the simulated bench need not spend
            // real time.
            m_sleeper.sleepMs(kRetryWaitMs);
        }
    }
}

bool RetryingBERT::doAutoAlign(double BERThreshold) {
    return retried("aligning", [&] { return m_bert.doAutoAlign(BERThreshold); });
}

EyeMeasurements RetryingBERT::getEyeMeasurements() {
    return retried("measuring the eye", [&] { return m_bert.getEyeMeasurements(); });
}

double RetryingBERT::getDeltaBER(double delay) {
    // The lambdas capture by reference, which is valid because retried() calls them before this
    // function returns.
    return retried("reading the delta BER at " + formatGeneral(delay) + " ps",
                   [&] { return m_bert.getDeltaBER(delay); });
}

double RetryingBERT::getAccumulatedBER() {
    return retried("accumulating", [&] { return m_bert.getAccumulatedBER(); });
}

// Passed through without retry, since it only stores a decision and sends nothing to the
// instrument.
void RetryingBERT::decideAccumulationsEarly(AccumulationDecision decided) {
    m_bert.decideAccumulationsEarly(std::move(decided));
}

std::optional<AccumulationCounts> RetryingBERT::lastEarlyDecision() const {
    return m_bert.lastEarlyDecision();
}

bool RetryingBERT::setupGatingByError() {
    return retried("setting up the gating", [&] { return m_bert.setupGatingByError(); });
}

bool RetryingBERT::setSyncThreshold(double syncThreshold) {
    return retried("setting the sync threshold", [&] { return m_bert.setSyncThreshold(syncThreshold); });
}

double RetryingBERT::getSyncThreshold() {
    return retried("reading the sync threshold", [&] { return m_bert.getSyncThreshold(); });
}

// Not wrapped in retried(), so a clear that fails is reported once rather than repeated. retried()
// relies on this when it clears between tries.
bool RetryingBERT::clearInstrument() {
    return m_bert.clearInstrument();
}

InstrumentIdentity RetryingBERT::identity() const {
    return m_bert.identity();
}
