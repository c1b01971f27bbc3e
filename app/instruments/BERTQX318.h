// SPDX-License-Identifier: MIT
// The QX318 tester (error detector QX773) on GPIB.
#pragma once

#include "GpibBERT.h"

class BERTQX318 final : public GpibBERT {
public:
    explicit BERTQX318(const InstrumentContext& context);
    static const GpibModel& gpibModel();
};
