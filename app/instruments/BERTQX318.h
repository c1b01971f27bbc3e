// SPDX-License-Identifier: MIT
// The QX318 tester (error detector QX773) on GPIB.
#pragma once

#include "GpibBERT.h"

class BERTQX318 final : public GpibBERT {
public:
    BERTQX318(const InstrumentContext& context, const InstrumentModel& model);
};
