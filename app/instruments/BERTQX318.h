// SPDX-License-Identifier: MIT
// The QX318 tester (error detector QX773) on GPIB.
#pragma once

#include "GpibBERT.h"

#include <string>

class BERTQX318 final : public GpibBERT {
public:
    BERTQX318(const InstrumentContext& context, const InstrumentModel& model);
};

// Whether an identification (the *IDN? reply) is this model's.
bool identifiesQX318(const std::string& idn);
