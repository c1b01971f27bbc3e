// SPDX-License-Identifier: MIT
// A BERT on GPIB: identification and the SCPI command set the QX-series testers share.
#include "GpibBERT.h"

#include "CheckedMath.h"
#include "InstrumentResource.h"
#include "InstrumentSilent.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Numbers in messages use NumberFormat's general format.
std::string text(double v) {
    return formatGeneral(v);
}

} // namespace

// m_session's initializer reads m_dialect.timeoutMs, so m_dialect must be declared before
// m_session for it to be set by then.
GpibBERT::GpibBERT(const InstrumentContext& context, const InstrumentModel& model, GpibDialect dialect)
    : m_context(context), m_model(model), m_dialect(std::move(dialect)),
      m_session(context.visa, context.messenger, m_dialect.timeoutMs) {
    // The constructor does not throw. An exception from setting the heartbeat or opening is shown
    // with its text, and the connection type is set to None.
    try {
        // A model without a heartbeat leaves the connection's period as it was.
        if (model.heartbeatSec)
            m_context.connection.heartbeatSec = *model.heartbeatSec;
        openAndIdentify();
    } catch (const std::exception& e) {
        message(modelText("Error in Initialization of ", " BERT") + "\r\n" + e.what());
        m_context.connection.bertConnectionType = kConnectionNone;
    }
}

void GpibBERT::message(const std::string& text, const std::string& title) {
    m_context.messenger.showMessage(text, title);
}

// With a model named X, modelText("Failed ", " Auto Align") gives "Failed X Auto Align".
std::string GpibBERT::modelText(const std::string& before, const std::string& after) const {
    return before + m_model.name + after;
}

// Returns true only when the session opens and an identification is read and accepted. Each other
// outcome shows at most one message and sets the type to None.
bool GpibBERT::openAndIdentify() {
    ConnectionState& connection = m_context.connection;
    try {
        // A resource string, when set, is used; otherwise the name is built from the GPIB address.
        if (!m_session.open(connection.resource.empty() ? gpibResourceName(connection.gpibAddress)
                                                        : connection.resource)) {
            connection.bertConnectionType = kConnectionNone;
            return false;
        }
        // The identification's one fault is one message: what the session could not do goes under it.
        std::string failure;
        const std::optional<std::string> reply = getDeviceID(failure);
        if (!reply) {
            message("Unable To Get Device ID: " + m_deviceID + (failure.empty() ? "" : "\r\n" + failure));
            connection.bertConnectionType = kConnectionNone;
            return false;
        }
        m_deviceID = *reply;
        if (!m_dialect.identifies(m_deviceID)) {
            message(modelText("Invalid Device ID: " + m_deviceID + "\r\nA ", " gives ") +
                    m_dialect.expectedIdentity + ".");
            connection.bertConnectionType = kConnectionNone;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        message(modelText("Error in Initialization of GPIB Connection To ", " BERT") + "\r\n" +
                faultDescription(e));
        connection.bertConnectionType = kConnectionNone;
        return false;
    }
}

// exchange is used instead of query so that the session's own failure text comes back beside a
// missing reply.
std::optional<std::string> GpibBERT::getDeviceID(std::string& failure) {
    GpibSession::Exchange x = m_session.exchange(m_dialect.identificationQuery);
    failure = std::move(x.failure);
    return x.reply;
}

// When the query fails, reply is left as it was. Callers that ignore the result therefore test
// what it held before, such as the poll's reply in the alignment checks.
bool GpibBERT::query(const std::string& command, std::string& reply) {
    std::optional<std::string> answer = m_session.query(command);
    if (!answer)
        return false;
    reply = std::move(*answer);
    return true;
}

// A gate state other than the closed one refuses the alignment, but a state query that cannot be
// sent does not. After that, sync is turned to auto and, when a threshold is given, the eye BER
// threshold is written.
bool GpibBERT::beginAlignment(const double* threshold) {
    std::string reply;
    if (query(m_dialect.gateStateQuery, reply) && reply != m_dialect.gateClosed) {
        message(modelText("Failed - ", " ED currently performing a gated measurement"));
        return false;
    }
    if (!m_session.write(m_dialect.syncOn)) {
        message(modelText("Could Not Set ", " sync mode to auto"));
        return false;
    }
    if (threshold != nullptr && !m_session.write(m_dialect.setEyeThreshold(*threshold))) {
        message(modelText("Could Not Set ", " Eye BER Threshold for autoalign to: ") +
                m_dialect.numberText(*threshold));
        return false;
    }
    return true;
}

bool GpibBERT::autoThresholdMode() {
    if (!m_session.write(m_dialect.autoThreshold))
        return true;
    // The reply is read even if the query could not be sent; it is then empty.
    m_session.write(m_dialect.autoThresholdQuery);
    if (m_session.read().value_or(std::string()) == m_dialect.autoThresholdRefused) {
        message(modelText("Could Not Put ", " In Auto Threshold Mode"));
        return false;
    }
    return true;
}

// Polls at most stage.tries times, waiting waitMs after each reply that is in neither list. A
// success reply hands the reply to onDone, whose answer becomes the stage's result. A failed
// reply, or running out of tries, gives false. For example, 61 tries with a 1000 ms wait last
// about 61 s.
bool GpibBERT::pollStage(const AlignmentStage& stage, const std::function<bool(std::string&)>& onDone) {
    std::string reply;
    for (int i = 0; i < stage.tries; ++i) {
        reply = m_session.poll(stage.statusQuery);
        if (std::ranges::find(stage.success, reply) != stage.success.end())
            return onDone(reply);
        if (std::ranges::find(stage.failed, reply) != stage.failed.end())
            return false;
        m_context.sleeper.sleepMs(stage.waitMs);
    }
    return false;
}

// Each failure shows exactly one message: startFailure when the start cannot be written, or
// failure for anything the poll rejects, including onDone returning false.
bool GpibBERT::runAlignmentStage(const AlignmentStage& stage,
                                 const std::function<bool(std::string&)>& onDone) {
    if (!m_session.write(stage.start)) {
        message(stage.startFailure);
        return false;
    }
    if (stage.settleMs > 0)
        m_context.sleeper.sleepMs(stage.settleMs);
    if (!pollStage(stage, onDone)) {
        message(stage.failure);
        return false;
    }
    return true;
}

// The clock/data delay stage must pass before the zero/one threshold stage starts. Each stage is
// confirmed by how the eye status text begins.
bool GpibBERT::doAutoAlign(double BERThreshold) {
    if (!beginAlignment(&BERThreshold) || !autoThresholdMode())
        return false;
    // If the status text query fails, the poll's reply is what gets compared with the expected
    // text.
    const auto statusTextStartsWith = [this](const char* expected) {
        return [this, expected](std::string& reply) {
            query("SENSE1:EYE:STEXT?", reply);
            return reply.starts_with(expected);
        };
    };

    return runAlignmentStage({"SENSE1:EYE:TCENTER ONCE",
                              modelText("Could Not Start ", " Clk/Data Auto Align"), 0, "SENSE1:EYE:TCENTER?",
                              61, 1000, modelText("Failed ", " Clk/Data Auto Align")},
                             statusTextStartsWith("clock to data input delay aligned")) &&
           runAlignmentStage({"SENSE1:EYE:ACENTER ONCE", "Could Not Start Zero/One Threshold Auto Align", 0,
                              "SENSE1:EYE:ACENTER?", 25, 5000,
                              modelText("Failed ", " Zero/One Threshold Auto Align")},
                             statusTextStartsWith("0/1 data input threshold centered"));
}

// Centred on zero: a 100 ps bit period gives -50 to 50.
void GpibBERT::delayRange(double bitPeriodPS, EyeMeasurements& eye) const {
    eye.minDelayPS = toInt16(0 - bitPeriodPS / 2);
    eye.maxDelayPS = toInt16(bitPeriodPS / 2);
}

// Static and protected so that models can choose it in their own delayRange.
void GpibBERT::delayRangeFromZero(double bitPeriodPS, EyeMeasurements& eye) {
    eye.minDelayPS = 0;
    eye.maxDelayPS = toInt16(bitPeriodPS);
}

// The rate reply times hertzPerRateUnit gives Hz. A frequency that is not positive, NaN included,
// returns an invalid eye with only Frequency set. Width and centre are read only when start edges
// are not set by hand.
EyeMeasurements GpibBERT::getEyeMeasurements() {
    EyeMeasurements eye;
    std::string reply;
    query(m_dialect.frequencyQuery, reply);
    const double frequency = parseNumber(reply) * m_dialect.hertzPerRateUnit;
    eye.Frequency = frequency;
    if (!(frequency > 0)) {
        message("invalid frequency: " + text(frequency));
        return eye;
    }
    const double bitPeriodPS = bitPeriodOf(frequency);
    eye.bitPeriodPS = bitPeriodPS;
    delayRange(bitPeriodPS, eye);
    if (!m_context.record.setup.manualStartEdges) {
        query(m_dialect.widthQuery, reply);
        eye.EyeWidth = checked::mul(parseNumber(reply), m_dialect.psPerDelayUnit);
        query(m_dialect.centreQuery, reply);
        eye.EyeCenter = checked::mul(parseNumber(reply), m_dialect.psPerDelayUnit);
    }
    eye.valid = true;
    return eye;
}

// delay is in ps: 25 ps becomes 2.5e-11 s. Returns -1 when the delay cannot be written, when it
// does not read back within tolerance, or when the delta query fails.
double GpibBERT::getDeltaBER(double delay) {
    const double seconds = delay / 1e12;
    if (!m_session.write(m_dialect.setDelay(seconds)))
        return -1;
    m_context.sleeper.sleepMs(m_dialect.delaySettleMs);
    std::string reply;
    query(m_dialect.delayQuery, reply);
    const double readback = parseNumber(reply) * m_dialect.secondsPerDelayUnit;
    // Written negated so that a NaN readback also counts as a mismatch.
    if (!(std::fabs(readback - seconds) <= m_dialect.delayToleranceSec)) {
        // The requested delay is shown in the tester's delay unit.
        message(modelText("unable to set ", " data input delay to: ") +
                m_dialect.numberText(seconds / m_dialect.secondsPerDelayUnit));
        return -1;
    }
    if (!query(m_dialect.deltaQuery, reply))
        return -1;
    return parseNumber(reply);
}

// Closed when the tester ends the gate, Decided when the rule stops it, TimedOut when the polls
// run out, StartFailed when the gate cannot be started.
GpibBERT::Gate GpibBERT::runGate() {
    if (!m_session.write(m_dialect.gateStart)) {
        message(modelText("Could Not Start ", " Gating"));
        return Gate::StartFailed;
    }
    std::string reply;
    // A poll for each whole period of the accumulation time, and one as the gate opens. Counted in the
    // whole ms the waits take: a quotient of seconds comes out just under a whole number for some periods
    // (7 s / 0.07 s), which would lose the last poll.
    const int periodMs = std::max(1, static_cast<int>(std::lround(m_dialect.gatePeriodSec * 1000)));
    // periodMs is at least 1, so the division is never by zero. For example, 7 s with a 0.07 s
    // period gives 70 ms and 7000 / 70 + 1 = 101 polls.
    const int tries = m_context.record.setup.maxAccumTimeSec * 1000 / periodMs + 1;
    for (int i = 0; i < tries; ++i) {
        reply = m_session.poll(m_dialect.gateStateQuery);
        if (reply == m_dialect.gateClosed)
            return Gate::Closed;
        // The first poll comes as the gate opens, before it has counted anything worth a look.
        if (i > 0 && m_decided && decidedEarly()) {
            // A gate that cannot be stopped still returns Decided, after a message.
            if (!m_session.write(m_dialect.gateStop))
                message(modelText("Could Not Stop ", " Gating"));
            return Gate::Decided;
        }
        m_context.sleeper.sleepMs(periodMs);
    }
    // The gate is stopped once the polls run out; the totals read afterwards cover what was
    // counted until then.
    if (!m_session.write(m_dialect.gateStop))
        message(modelText("Could Not Stop ", " Gating"));
    return Gate::TimedOut;
}

// The rule gets the errors as BER times bits, rounded and never below zero, plus the bits as read.
// For example, 2.5e-9 with 4e9 bits gives 10 errors.
bool GpibBERT::decidedEarly() {
    // A count that cannot be asked for decides nothing: the gate goes on.
    std::string total, bits;
    if (!query(m_dialect.totalsQuery, total) || !query(m_dialect.bitsQuery, bits))
        return false;
    const double compared = parseNumber(bits);
    return m_decided({std::max(0.0, std::round(parseNumber(total) * compared)), compared});
}

// The early decision is cleared first, so counts from an earlier gate never stay. A positive BER
// from a gate that was not decided is returned as it is.
double GpibBERT::getAccumulatedBER() {
    m_earlyDecision.reset();
    try {
        const Gate gate = runGate();
        if (gate == Gate::StartFailed)
            return -1;
        // After a time-out the result covers the bits accumulated so far.
        std::string reply;
        if (!query(m_dialect.totalsQuery, reply)) {
            message(modelText("Could Not Fetch ", " Accumulated BER"));
            return -1;
        }
        const double ber = parseNumber(reply);
        if (ber > 0 && gate != Gate::Decided)
            return ber;

        // No error counted: report the resolution of the accumulation, as a negative value. One decided
        // early also reports the counts it was decided on.
        if (!query(m_dialect.bitsQuery, reply)) {
            message(modelText("Could Not Fetch ", " Accumulated bits"));
            return -1;
        }
        // A BER of zero returns the resolution as a negative number: 1e10 bits gives -1e-10. A
        // decided gate with errors returns its BER, and its counts are kept.
        const double bits = parseNumber(reply);
        if (!(bits > 0)) {
            message(modelText("Could Not Fetch ", " Accumulated bits"));
            return -1;
        }
        if (gate == Gate::Decided)
            m_earlyDecision = AccumulationCounts{std::max(0.0, std::round(ber * bits)), bits};
        return ber > 0 ? ber : -1 / bits;
    } catch (const InstrumentSilent&) {
        throw;
    } catch (const std::exception& e) {
        message(std::string("Error in getting Accumulated BER\r\n") + e.what());
        return -1;
    }
}

// Only a gate that closed counts. Any other gate gives -1, and no resolution is reported, so a
// total of 0 comes back as 0.
double GpibBERT::plainAccumulatedBER() {
    if (runGate() != Gate::Closed)
        return -1;
    std::string reply;
    if (!query(m_dialect.totalsQuery, reply))
        return -1;
    return parseNumber(reply);
}

// Empty single and by-error commands are skipped, but the error count is always written. For
// example, 10 errors per point is written through setErrorCount(10).
bool GpibBERT::setupGatingByError() {
    // A tester with one kind of gate has nothing to be told but its errors.
    if (!m_dialect.gateSingle.empty() && !m_session.write(m_dialect.gateSingle)) {
        message(modelText("Could Not Set ", " Single Gating Mode"));
        return false;
    }
    if (!m_dialect.gateByError.empty() && !m_session.write(m_dialect.gateByError)) {
        message(modelText("Could Not Set ", " Gating By Error"));
        return false;
    }
    const std::string errors = std::to_string(m_context.record.setup.errorsPerPoint);
    if (!m_session.write(m_dialect.setErrorCount(m_context.record.setup.errorsPerPoint))) {
        message(modelText("Could Not Set ", " Gating By Error Number To: ") + errors);
        return false;
    }
    return true;
}

// Writes the threshold, waits syncSettleMs, reads it back and accepts it only within
// syncTolerance. A silent instrument passes through; any other exception becomes a message and
// false.
bool GpibBERT::setSyncThreshold(double syncThreshold) {
    try {
        if (!m_session.write(m_dialect.setSyncThreshold(syncThreshold))) {
            message(modelText("Could Not Set ", " Sync Threshold to: ") +
                    m_dialect.numberText(syncThreshold));
            return false;
        }
        m_context.sleeper.sleepMs(m_dialect.syncSettleMs);
        std::string reply;
        query(m_dialect.syncQuery, reply);
        const double value = parseNumber(reply);
        if (std::fabs(value - syncThreshold) <= m_dialect.syncTolerance)
            return true;
        message(modelText("unable to set ", " sync threshold to: ") + m_dialect.numberText(syncThreshold));
        return false;
    } catch (const InstrumentSilent&) {
        throw;
    } catch (const std::exception& e) {
        message(std::string("Error in setting sync threshold\r\n") + e.what());
        return false;
    }
}

// A reply that cannot be parsed gives a message and 0; a silent instrument passes through.
double GpibBERT::getSyncThreshold() {
    try {
        std::string reply;
        query(m_dialect.syncQuery, reply);
        return parseNumber(reply);
    } catch (const InstrumentSilent&) {
        throw;
    } catch (const std::exception& e) {
        message(std::string("Error in setting sync threshold\r\n") + e.what());
        return 0;
    }
}
