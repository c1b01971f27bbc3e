// SPDX-License-Identifier: MIT
// Stand-in for reaching the QX460 through a remote component interface: fixed answers, no instrument.
#pragma once

#include "IBERT.h"
#include "InstrumentContext.h"

class BERTQX460 final : public IBERT {
public:
    explicit BERTQX460(const InstrumentContext& context);

    bool doAutoAlign(double) override { return true; }
    // Valid, and measures nothing.
    EyeMeasurements getEyeMeasurements() override {
        EyeMeasurements nothing;
        nothing.valid = true;
        return nothing;
    }
    double getDeltaBER(double) override { return 0; }
    double getAccumulatedBER() override { return 0; }
    bool setupGatingByError() override { return true; }
    bool setSyncThreshold(double) override { return true; }
    double getSyncThreshold() override { return 0; }
    InstrumentIdentity identity() const override { return {}; }
};
