// SPDX-License-Identifier: MIT
// The QX460 tester on GPIB: one combined eye alignment, and a delay range of one bit period from zero.
#pragma once

#include "GpibBERT.h"

class BERTQX460GPIB final : public GpibBERT {
public:
    BERTQX460GPIB(const InstrumentContext& context, const InstrumentModel& model);

    bool doAutoAlign(double BERThreshold) override;

protected:
    void setDelayRange(double bitPeriodPS) override;
};
