// SPDX-License-Identifier: MIT
// The bit error ratio tester as the measurement run sees it: the operations a scan and a probe use.
#pragma once

#include "EyeMeasurements.h"
#include "InstrumentIdentity.h"

#include <functional>
#include <optional>

// The counts of an accumulation: errors counted in bits compared.
struct AccumulationCounts {
    double errors = 0;
    double bits = 0;
};

// Whether counts read while an accumulation's gate is still open already decide it.
using AccumulationDecision = std::function<bool(const AccumulationCounts&)>;

class IBERT {
public:
    virtual ~IBERT() = default;

    // Aligns clock-to-data delay and decision threshold; `BERThreshold` is the BER the eye search uses.
    // True when the instrument aligned.
    virtual bool doAutoAlign(double BERThreshold) = 0;
    // Measures the data rate, the delay range it gives and, unless the start edges were typed by hand,
    // the eye width and centre. Valid when the frequency was.
    virtual EyeMeasurements getEyeMeasurements() = 0;
    // The delta BER (plain ratio) at data input delay `delay` (ps); -1 when the delay could not be set.
    virtual double getDeltaBER(double delay) = 0;
    // The BER of one error-gated accumulation; -1 on failure; for some instruments -1/bits when no
    // error was counted.
    virtual double getAccumulatedBER() = 0;
    // From now on, an accumulation whose counts, read while its gate is open, satisfy `decided` is stopped
    // there; an empty rule lets every accumulation run to its errors or its time. Testers that cannot read
    // their counts while counting ignore it.
    virtual void decideAccumulationsEarly(AccumulationDecision decided) { (void)decided; }
    // The counts at which the last accumulation was stopped by that rule; none when it ran its course.
    virtual std::optional<AccumulationCounts> lastEarlyDecision() const { return std::nullopt; }
    // Single gating ended by the setup's errors per point. True when set up.
    virtual bool setupGatingByError() = 0;
    // True when the instrument reports the new sync threshold back.
    virtual bool setSyncThreshold(double syncThreshold) = 0;
    // The instrument's current sync threshold (BER).
    virtual double getSyncThreshold() = 0;

    // Clears the instrument after an operation that timed out (InstrumentSilent), so that the operation
    // can be tried again: a device clear, or a new connection. True when it was cleared.
    virtual bool clearInstrument() { return false; }
    // Whether a command whose sending times out ends the operation with InstrumentSilent, as a reply that
    // never comes does, so that the operation can be tried again.
    virtual void retryTimeOuts(bool on) { (void)on; }

    // The instrument this driver reached; both fields empty for a driver that reaches none.
    virtual InstrumentIdentity identity() const = 0;
};
