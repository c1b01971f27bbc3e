// SPDX-License-Identifier: MIT
// The QX316 tester (error detector QX772B) on GPIB: alignment confirmed through the status register,
// a plain gated accumulation, and no sync threshold control.
#pragma once

#include "GpibBERT.h"

#include <string>

class BERTQX316 final : public GpibBERT {
public:
    BERTQX316(const InstrumentContext& context, const InstrumentModel& model);

    bool doAutoAlign(double BERThreshold) override;
    double getAccumulatedBER() override;
    // The tester has no bit count to decide on: every accumulation runs to its errors or its time.
    void decideAccumulationsEarly(AccumulationDecision) override {}
    bool setSyncThreshold(double syncThreshold) override;
    double getSyncThreshold() override;
};

// Whether an identification (the *IDN? reply) is this model's.
bool identifiesQX316(const std::string& idn);
