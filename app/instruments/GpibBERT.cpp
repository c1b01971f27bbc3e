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

std::string text(double v) {
    return formatGeneral(v);
}

} // namespace

GpibBERT::GpibBERT(const InstrumentContext& context, const InstrumentModel& model, const GpibDialect& dialect)
    : m_context(context), m_model(model), m_dialect(dialect), m_session(context.visa, context.messenger) {
    try {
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

std::string GpibBERT::modelText(const std::string& before, const std::string& after) const {
    return before + m_model.name + after;
}

bool GpibBERT::openAndIdentify() {
    ConnectionState& connection = m_context.connection;
    try {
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

std::optional<std::string> GpibBERT::getDeviceID(std::string& failure) {
    GpibSession::Exchange x = m_session.exchange("*IDN?");
    failure = std::move(x.failure);
    return x.reply;
}

bool GpibBERT::query(const std::string& command, std::string& reply) {
    std::optional<std::string> answer = m_session.query(command);
    if (!answer)
        return false;
    reply = std::move(*answer);
    return true;
}

bool GpibBERT::beginAlignment(const double* threshold) {
    std::string reply;
    if (query("SENSE1:GATE:STATE?", reply) && reply != "0") {
        message(modelText("Failed - ", " ED currently performing a gated measurement"));
        return false;
    }
    if (!m_session.write("SENSE1:SYNC ON")) {
        message(modelText("Could Not Set ", " sync mode to auto"));
        return false;
    }
    if (threshold != nullptr && !m_session.write("SENSE1:EYE:THR " + text(*threshold))) {
        message(modelText("Could Not Set ", " Eye BER Threshold for autoalign to: ") + text(*threshold));
        return false;
    }
    return true;
}

bool GpibBERT::autoThresholdMode() {
    if (!m_session.write("SENSE1:VOLT:ZOTH:AUTO ON"))
        return true;
    // The reply is read even if the query could not be sent; it is then empty.
    m_session.write("SENSE1:VOLT:ZOTH:AUTO?");
    if (m_session.read().value_or(std::string()) == "0") {
        message(modelText("Could Not Put ", " In Auto Threshold Mode"));
        return false;
    }
    return true;
}

bool GpibBERT::pollStage(const std::string& statusQuery, int tries, int waitMs,
                         const std::function<bool(std::string&)>& onDone) {
    std::string reply;
    for (int i = 0; i < tries; ++i) {
        reply = m_session.poll(statusQuery);
        if (reply == "0")
            return onDone(reply);
        m_context.sleeper.sleepMs(waitMs);
    }
    return false;
}

bool GpibBERT::runAlignmentStage(const AlignmentStage& stage,
                                 const std::function<bool(std::string&)>& onDone) {
    if (!m_session.write(stage.start)) {
        message(stage.startFailure);
        return false;
    }
    if (stage.settleMs > 0)
        m_context.sleeper.sleepMs(stage.settleMs);
    if (!pollStage(stage.statusQuery, stage.tries, stage.waitMs, onDone)) {
        message(stage.failure);
        return false;
    }
    return true;
}

bool GpibBERT::doAutoAlign(double BERThreshold) {
    if (!beginAlignment(&BERThreshold) || !autoThresholdMode())
        return false;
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

void GpibBERT::delayRange(double bitPeriodPS, EyeMeasurements& eye) const {
    eye.minDelayPS = toInt16(0 - bitPeriodPS / 2);
    eye.maxDelayPS = toInt16(bitPeriodPS / 2);
}

EyeMeasurements GpibBERT::getEyeMeasurements() {
    EyeMeasurements eye;
    std::string reply;
    query(m_dialect.frequencyQuery, reply);
    const double frequency = parseNumber(reply);
    eye.Frequency = frequency;
    if (!(frequency > 0)) {
        message("invalid frequency: " + text(frequency));
        return eye;
    }
    const double bitPeriodPS = bitPeriodOf(frequency);
    eye.bitPeriodPS = bitPeriodPS;
    delayRange(bitPeriodPS, eye);
    if (!m_context.record.setup.manualStartEdges) {
        query("SENSE1:EYE:WIDTH?", reply);
        eye.EyeWidth = checked::mul(parseNumber(reply), 1e12);
        query("INPUT1:DELAY?", reply);
        eye.EyeCenter = checked::mul(parseNumber(reply), 1e12);
    }
    eye.valid = true;
    return eye;
}

double GpibBERT::getDeltaBER(double delay) {
    const double seconds = delay / 1e12;
    if (!m_session.write("INPUT1:DELAY " + text(seconds)))
        return -1;
    m_context.sleeper.sleepMs(500);
    std::string reply;
    query("INPUT1:DELAY?", reply);
    const double readback = parseNumber(reply);
    if (!(std::fabs(readback - seconds) <= 1e-12)) {
        message(modelText("unable to set ", " data input delay to: ") + text(seconds));
        return -1;
    }
    if (!query("FETCH:SENSE1:ERATIO:DELTA?", reply))
        return -1;
    return parseNumber(reply);
}

GpibBERT::Gate GpibBERT::runGate() {
    if (!m_session.write("SENSE1:GATE:STATE ON")) {
        message(modelText("Could Not Start ", " Gating"));
        return Gate::StartFailed;
    }
    std::string reply;
    const int tries = m_context.record.setup.maxAccumTimeSec + 1;
    for (int i = 0; i < tries; ++i) {
        reply = m_session.poll("SENSE1:GATE:STATE?");
        if (reply == "0")
            return Gate::Closed;
        // The first poll comes as the gate opens, before it has counted anything worth a look.
        if (i > 0 && m_decided && decidedEarly()) {
            if (!m_session.write("SENSE1:GATE:STATE OFF"))
                message(modelText("Could Not Stop ", " Gating"));
            return Gate::Decided;
        }
        m_context.sleeper.sleepMs(1000);
    }
    if (!m_session.write("SENSE1:GATE:STATE OFF"))
        message(modelText("Could Not Stop ", " Gating"));
    return Gate::TimedOut;
}

bool GpibBERT::decidedEarly() {
    // A count that cannot be asked for decides nothing: the gate goes on.
    std::string total, bits;
    if (!query("FETCH:SENSE1:ERATIO:TOTAL?", total) || !query("FETCH:SENSE2:BCOUNT?", bits))
        return false;
    const double compared = parseNumber(bits);
    return m_decided({std::max(0.0, std::round(parseNumber(total) * compared)), compared});
}

double GpibBERT::getAccumulatedBER() {
    m_earlyDecision.reset();
    try {
        const Gate gate = runGate();
        if (gate == Gate::StartFailed)
            return -1;
        // After a time-out the result covers the bits accumulated so far.
        std::string reply;
        if (!query("FETCH:SENSE1:ERATIO:TOTAL?", reply)) {
            message(modelText("Could Not Fetch ", " Accumulated BER"));
            return -1;
        }
        const double ber = parseNumber(reply);
        if (ber > 0 && gate != Gate::Decided)
            return ber;

        // No error counted: report the resolution of the accumulation, as a negative value. One decided
        // early also reports the counts it was decided on.
        if (!query("FETCH:SENSE2:BCOUNT?", reply)) {
            message(modelText("Could Not Fetch ", " Accumulated bits"));
            return -1;
        }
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

bool GpibBERT::setupGatingByError() {
    if (!m_session.write("SENSE1:GATE:MODE SINGLE")) {
        message(modelText("Could Not Set ", " Single Gating Mode"));
        return false;
    }
    if (!m_session.write("SENSE1:GATE:MANNER ERR")) {
        message(modelText("Could Not Set ", " Gating By Error"));
        return false;
    }
    const std::string errors = std::to_string(m_context.record.setup.errorsPerPoint);
    if (!m_session.write("SENSE1:GATE:PERIOD:ERR " + errors)) {
        message(modelText("Could Not Set ", " Gating By Error Number To: ") + errors);
        return false;
    }
    return true;
}

bool GpibBERT::setSyncThreshold(double syncThreshold) {
    try {
        if (!m_session.write("SENSE1:SYNC:THR " + text(syncThreshold))) {
            message(modelText("Could Not Set ", " Sync Threshold to: ") + text(syncThreshold));
            return false;
        }
        m_context.sleeper.sleepMs(200);
        std::string reply;
        query("SENSE1:SYNC:THR?", reply);
        const double value = parseNumber(reply);
        if (std::fabs(value - syncThreshold) <= 1e-12)
            return true;
        message(modelText("unable to set ", " sync threshold to: ") + text(syncThreshold));
        return false;
    } catch (const InstrumentSilent&) {
        throw;
    } catch (const std::exception& e) {
        message(std::string("Error in setting sync threshold\r\n") + e.what());
        return false;
    }
}

double GpibBERT::getSyncThreshold() {
    try {
        std::string reply;
        query("SENSE1:SYNC:THR?", reply);
        return parseNumber(reply);
    } catch (const InstrumentSilent&) {
        throw;
    } catch (const std::exception& e) {
        message(std::string("Error in setting sync threshold\r\n") + e.what());
        return 0;
    }
}
