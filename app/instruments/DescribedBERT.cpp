// SPDX-License-Identifier: MIT
// A tester driven by its model description.
#include "DescribedBERT.h"

#include "NumberFormat.h"

#include <cmath>
#include <stdexcept>

namespace {

// Rounds to the nearest whole ms: 1.25 s gives 1250 and 0.0004 s gives 0.
int milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000));
}

// Throws invalid_argument naming the key. The constructor calls it inside the base initializer, so
// a model without a description throws before any session is opened.
const ModelDescription& describedBy(const InstrumentModel& model) {
    if (model.description == nullptr)
        throw std::invalid_argument(std::string("no description for model ") + model.key);
    return *model.description;
}

// Each of these three helpers fills one field of an otherwise default TemplateValues, so a
// template expansion sees only that value.
TemplateValues delayValue(double value) {
    TemplateValues v;
    v.delay = value;
    return v;
}

TemplateValues berValue(double value) {
    TemplateValues v;
    v.ber = value;
    return v;
}

TemplateValues errorsValue(int value) {
    TemplateValues v;
    v.errors = value;
    return v;
}

} // namespace

// Commands, units and style are captured by value, but identifies captures the description by
// reference, so the description must outlive the dialect and the driver built from it.
GpibDialect dialectOf(const ModelDescription& d) {
    const NumberStyle style = d.numbers;
    // ber turns a BER template into a function of one number. numberText is the bare "{ber}"
    // template, so messages show numbers in the description's own style.
    const auto ber = [style](const Template& command) {
        return [command, style](double value) { return expandTemplate(command, berValue(value), style); };
    };
    GpibDialect g;
    g.identifies = [&d](const std::string& idn) { return identifiesDescribed(d, idn); };
    g.identificationQuery = d.identification.query;
    g.expectedIdentity = d.identification.expected;
    g.timeoutMs = d.timeoutMs;
    g.numberText = ber("{ber}");

    // The caller passes seconds, which are converted into the description's delay unit before the
    // command is expanded.
    g.setDelay = [command = d.delay.set, unit = d.delay.unit, style](double seconds) {
        return expandTemplate(command, delayValue(delayToUnit(seconds, unit)), style);
    };
    g.delayQuery = d.delay.query;
    // Each factor is taken at one unit, so later code only multiplies: a delay reply times
    // secondsPerDelayUnit gives seconds, and an eye reply times psPerDelayUnit gives ps.
    g.secondsPerDelayUnit = delayFromUnit(1, d.delay.unit);
    g.psPerDelayUnit = psPerDelayUnit(d.delay.unit);
    // The tolerance is kept in seconds because getDeltaBER compares the readback in seconds.
    g.delayToleranceSec = d.delay.tolerancePS * 1e-12;
    g.delaySettleMs = milliseconds(d.delay.settleSec);

    g.frequencyQuery = d.eye.frequencyQuery;
    g.hertzPerRateUnit = rateInHertz(1, d.eye.rateUnit);
    g.widthQuery = d.eye.widthQuery;
    g.centreQuery = d.eye.centreQuery;
    g.deltaQuery = d.deltaQuery;

    g.gateSingle = d.gate.single;
    g.gateByError = d.gate.byError;
    g.setErrorCount = [command = d.gate.errorCount, style](int errors) {
        return expandTemplate(command, errorsValue(errors), style);
    };
    g.gateStart = d.gate.start;
    g.gateStateQuery = d.gate.stateQuery;
    g.gateClosed = d.gate.closed;
    g.gatePeriodSec = d.gate.pollPeriodSec;
    g.gateStop = d.gate.stop;
    g.totalsQuery = d.gate.totalsQuery;
    // Without a bits query this is empty; the overrides below then keep runGate's early decision
    // and the bits-based accumulation from running.
    g.bitsQuery = d.gate.bitsQuery.value_or(std::string());

    // Expanded once with no values, so syncOn is a fixed command.
    g.syncOn = expandTemplate(d.alignment.syncOn, {}, style);
    // Without a threshold template setEyeThreshold stays unset. doAutoAlign then passes no
    // threshold to beginAlignment, so it is never called.
    if (d.alignment.threshold)
        g.setEyeThreshold = ber(*d.alignment.threshold);
    g.autoThreshold = d.alignment.autoThreshold.value_or(std::string());
    g.autoThresholdQuery = d.alignment.autoThresholdQuery;
    g.autoThresholdRefused = d.alignment.autoThresholdRefused;

    // Without a sync section these fields keep their defaults, and the sync overrides never reach
    // GpibBERT's code that would use them.
    if (d.sync) {
        g.setSyncThreshold = ber(d.sync->set);
        g.syncQuery = d.sync->query;
        g.syncSettleMs = milliseconds(d.sync->settleSec);
        g.syncTolerance = d.sync->tolerance;
    }
    return g;
}

// By the time m_description is bound, describedBy has already proved the pointer non-null.
DescribedBERT::DescribedBERT(const InstrumentContext& context, const InstrumentModel& model)
    : GpibBERT(context, model, dialectOf(describedBy(model))), m_description(*model.description) {}

// Stages run in description order. The first stage that fails ends the alignment, and
// runAlignmentStage has already shown its message.
bool DescribedBERT::doAutoAlign(double BERThreshold) {
    const ModelDescription::Alignment& alignment = m_description.alignment;
    if (!beginAlignment(alignment.threshold ? &BERThreshold : nullptr))
        return false;
    // Auto threshold mode is entered only when the description has a command for it.
    if (alignment.autoThreshold && !autoThresholdMode())
        return false;
    for (const AlignmentStep& step : alignment.steps) {
        const AlignmentStage stage{.start = step.start,
                                   .startFailure = expandMessage(step.startFailure, m_description.name),
                                   .settleMs = milliseconds(step.settleSec),
                                   .statusQuery = step.poll.query,
                                   .tries = step.poll.tries,
                                   .waitMs = milliseconds(step.poll.periodSec),
                                   .failure = expandMessage(step.failed, m_description.name),
                                   .success = step.success,
                                   .failed = step.failure};
        // A step without a check passes as soon as its poll returns a success reply.
        const auto checked = [this, &step](std::string& reply) {
            return !step.check || passes(*step.check, reply);
        };
        if (!runAlignmentStage(stage, checked))
            return false;
    }
    return true;
}

// A check's settle time is waited before its query. startsWith decides alone when present.
// Otherwise bitClear passes when the masked bits are zero: a mask of 1024 fails on "1024" and
// passes on "0". A check with neither always passes.
bool DescribedBERT::passes(const AlignmentStep::Check& check, std::string& reply) {
    if (check.settleSec > 0)
        m_context.sleeper.sleepMs(milliseconds(check.settleSec));
    // The result is ignored: if the query cannot be sent, reply keeps the poll's reply and that is
    // tested.
    query(check.query, reply);
    if (check.startsWith)
        return reply.starts_with(*check.startsWith);
    if (check.bitClear)
        return (parseInt16(reply) & *check.bitClear) == 0;
    return true;
}

// With a bits query, accumulations report resolution and can be decided early. Without one, only a
// gate that closed gives its total, and any other gate gives -1.
double DescribedBERT::getAccumulatedBER() {
    return m_description.gate.bitsQuery ? GpibBERT::getAccumulatedBER() : plainAccumulatedBER();
}

// Without a bits query the rule is dropped, so runGate never stops a gate early.
void DescribedBERT::decideAccumulationsEarly(AccumulationDecision decided) {
    if (m_description.gate.bitsQuery)
        GpibBERT::decideAccumulationsEarly(std::move(decided));
}

// Without a sync section this returns true and writes nothing.
bool DescribedBERT::setSyncThreshold(double syncThreshold) {
    return !m_description.sync || GpibBERT::setSyncThreshold(syncThreshold);
}

double DescribedBERT::getSyncThreshold() {
    return m_description.sync ? GpibBERT::getSyncThreshold() : 0;
}

// FromZero gives 0 to one bit period; any other range uses GpibBERT's half period either side of
// zero.
void DescribedBERT::delayRange(double bitPeriodPS, EyeMeasurements& eye) const {
    if (m_description.delay.range == DelayRange::FromZero)
        delayRangeFromZero(bitPeriodPS, eye);
    else
        GpibBERT::delayRange(bitPeriodPS, eye);
}
