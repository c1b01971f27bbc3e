// SPDX-License-Identifier: MIT
// A tester driven by its model description: the QX operations of GpibBERT, spoken with the description's
// commands, replies, units and timings, and its alignment as the description's sequence of stages.
#pragma once

#include "GpibBERT.h"
#include "ModelDescription.h"

#include <string>

class DescribedBERT final : public GpibBERT {
public:
    // Drives a tester by `model.description`, which must be given and must outlive the driver (the
    // table's described entries live as long as the program).
    DescribedBERT(const InstrumentContext& context, const InstrumentModel& model);

    // The description's alignment stages in order; each must succeed for the next to start.
    bool doAutoAlign(double BERThreshold) override;
    // With a bit count as GpibBERT's; without one, the total of a gate that closed (0 included) and -1
    // for one that ran out of time.
    double getAccumulatedBER() override;
    // A tester without a bit count has nothing to decide on, so it ignores the rule.
    void decideAccumulationsEarly(AccumulationDecision decided) override;
    // A tester without a sync threshold takes any at once and reads 0, without a word to it.
    bool setSyncThreshold(double syncThreshold) override;
    double getSyncThreshold() override;

protected:
    void delayRange(double bitPeriodPS, EyeMeasurements& eye) const override;

private:
    // Whether a stage whose poll succeeded with `reply` passes its check (the check's reply goes into
    // `reply`; a check query that could not be sent leaves the poll's).
    bool passes(const AlignmentStep::Check& check, std::string& reply);

    const ModelDescription& m_description;
};

// The GPIB dialect a description speaks: its commands with their numbers written in its style, its
// replies' units and its timings.
GpibDialect dialectOf(const ModelDescription& description);
