// SPDX-License-Identifier: MIT
// "Is my instrument talking?": connect, align, read the eye and a few BERs, printing every step.
#include "Probe.h"

#include "BertConnection.h"
#include "InstrumentDelay.h"
#include "InstrumentModels.h"
#include "InstrumentResource.h"
#include "NumberFormat.h"
#include "ProgramState.h"
#include "SetupLists.h"
#include "TerminalText.h"

#include <cmath>
#include <exception>
#include <memory>
#include <ostream>

namespace {

std::string ber(double value) {
    if (value == -1)
        return "no reading";
    return value < 0 ? "none counted, below " + formatScientific(-value) : formatScientific(value);
}

// Runs the probe's steps; returns 0 when every step succeeded, 1 when one returned the driver's failure
// value (false, or -1 for a reading). The steps after a failed reading still run, so the user sees them.
// A model whose gate gives no reading when it runs out of time (`timedOutGateEndsEdge`) says so at the eye
// centre, where no error is expected: that is no failure, and it is reported as what it is.
int probe(IBERT& bert, const InstrumentModel& model, MeasurementRecord& r,
          const RecordingMessenger& messenger, std::ostream& out) {
    const SetupParameters& s = r.setup;
    out << "Sync threshold: " << formatGeneral(bert.getSyncThreshold()) << '\n';
    const bool aligned = bert.doAutoAlign(s.upperBERLimit);
    out << "Auto align at BER " << formatGeneral(s.upperBERLimit) << ": " << (aligned ? "aligned" : "failed")
        << '\n';
    if (!aligned)
        return 1;
    if (!takeEyeMeasurements(r, bert.getEyeMeasurements())) {
        out << "Eye measurements: failed\n";
        return 1;
    }
    out << "Frequency (Hz): " << formatExponent4(r.Frequency) << '\n'
        << "Bit period (ps): " << formatGrouped(r.bitPeriodPS, 2) << '\n'
        << "Delay range (ps): " << r.minDelayPS << " to " << r.maxDelayPS << '\n'
        << "Eye width (ps): " << formatGrouped(r.EyeWidth, 2) << '\n'
        << "Eye center (ps): " << formatGrouped(r.EyeCenter, 2) << '\n';
    bool failed = false;
    const bool gating = bert.setupGatingByError();
    failed = failed || !gating;
    out << "Gating by " << s.errorsPerPoint << " errors: " << (gating ? "set" : "failed") << '\n';

    const auto reading = [&](const char* kind, double delay, double value) {
        failed = failed || value == -1;
        out << kind << " at " << formatGeneral(delay) << " ps: " << ber(value) << '\n';
    };
    // Delta BER from the left start edge into the eye, at the centre, and out to the right start edge.
    const double left = std::nearbyint(r.leftStartPS);
    const double right = std::nearbyint(r.rightStartPS);
    const double center = std::nearbyint(r.EyeCenter);
    for (double delay : {left - 1, left, left + 1, left + 2, left + 3, center, right - 3, right - 2,
                         right - 1, right, right + 1})
        reading("Delta BER", delay, bert.getDeltaBER(wrapDelay(r, delay, true)));
    // Gated accumulations where the delta BER is too coarse: a little inside the edge, and at the centre.
    for (double delay : {left + 3, center}) {
        const double delta = bert.getDeltaBER(wrapDelay(r, delay, true));
        const std::size_t messages = messenger.messages().size();
        const double value = delta == -1 ? delta : bert.getAccumulatedBER();
        if (delay == center && delta != -1 && value == -1 && model.timedOutGateEndsEdge &&
            messenger.messages().size() == messages) {
            out << "Accumulated BER at " << formatGeneral(delay) << " ps: no errors within "
                << s.maxAccumTimeSec << " s\n";
            continue;
        }
        reading("Accumulated BER", delay, value);
    }
    return failed ? 1 : 0;
}

} // namespace

int runProbe(Bus& bus, const InstrumentModel& model, int address, const std::string& resource,
             std::ostream& out, std::ostream& err) {
    // The messenger outlives the state, whose drivers hold on to it until they close their sessions.
    RecordingMessenger messenger(&err);
    auto state = std::make_unique<ProgramState>();
    const std::string key = model.key;
    // The setup page's defaults.
    state->record.setup = defaultSetup(false, key);
    state->connection.gpibAddress = static_cast<int16_t>(address);
    state->connection.resource = resource;
    const InstrumentContext context{state->record, state->connection, messenger, bus.sleeper(), bus.visa()};

    out << "Connecting to " << model.name << " at "
        << (resource.empty() ? gpibResourceName(address) : resource) << '\n';
    connectBert(context, key);
    int result = 0;
    if (state->connection.bertConnectionType == kConnectionNone) {
        out << "Not connected\n";
        result = 1;
    } else {
        out << "Connected: " << terminalSafe(key) << '\n';
        try {
            IBERT* bert = driverForConnection(state->connection, messenger);
            result = bert != nullptr ? probe(*bert, model, state->record, messenger, out) : 1;
        } catch (const std::exception& e) {
            // The run shows such failures as "Error in Run Quindle"; the probe says where it stopped.
            messenger.showMessage(std::string("Error in probe\r\n") + e.what());
            result = 1;
        }
    }
    return result != 0 || !messenger.messages().empty() ? 1 : 0;
}
