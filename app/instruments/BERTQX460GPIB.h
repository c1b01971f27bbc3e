// SPDX-License-Identifier: MIT
// The QX460 tester on GPIB: one combined eye alignment, and a delay range of one bit period from zero.
#pragma once

#include "GpibBERT.h"

#include <string>

class BERTQX460GPIB final : public GpibBERT {
public:
    BERTQX460GPIB(const InstrumentContext& context, const InstrumentModel& model);

    bool doAutoAlign(double BERThreshold) override;

protected:
    void delayRange(double bitPeriodPS, EyeMeasurements& eye) const override;
};

// Whether an identification (the *IDN? reply) is this model's.
bool identifiesQX460(const std::string& idn);
