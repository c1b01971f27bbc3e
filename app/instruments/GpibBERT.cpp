// SPDX-License-Identifier: MIT
// A BERT on GPIB: the VISA session and the SCPI command set the QX-series testers share.
#include "GpibBERT.h"

#include "CheckedMath.h"
#include "InstrumentSilent.h"
#include "NumberFormat.h"

#include <cmath>
#include <exception>

namespace {

constexpr ViUInt32 kReadBufferBytes = 200;

std::string text(double v) {
    return formatGeneral(v);
}

} // namespace

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

GpibBERT::GpibBERT(const InstrumentContext& context, const GpibModel& model)
    : m_context(context), m_model(model) {
    try {
        m_context.connection.heartbeatSec = model.heartbeatSec;
        m_timeoutMs = 5000;
        m_deviceID = "Unknown";
        openSession();
    } catch (const std::exception& e) {
        message(std::string(model.constructorErrorText) + "\r\n" + e.what());
        m_context.connection.bertConnectionType = kConnectionNone;
    }
}

GpibBERT::~GpibBERT() {
    closeSession();
}

void GpibBERT::message(const std::string& text, const std::string& title) {
    m_context.messenger.showMessage(text, title);
}

std::string GpibBERT::modelText(const std::string& before, const std::string& after) const {
    return before + m_model.model + after;
}

std::string GpibBERT::resourceName() const {
    return "GPIB0::" + std::to_string(m_context.connection.gpibAddress) + "::INSTR";
}

bool GpibBERT::noteExchange(bool succeeded, bool isRead) {
    const bool wasSilent = m_silent;
    // An error (a time-out) starts a silence; only an answer ends it, since an instrument that takes
    // commands may still not answer. A warning (a reply that filled the buffer) is a failed read, but
    // an answer.
    if (!succeeded && m_lastStatus < 0)
        m_silent = true;
    else if (isRead)
        m_silent = false;
    return !succeeded && !wasSilent;
}

void GpibBERT::instrumentSilent() const {
    throw InstrumentSilent("The instrument did not answer (" + resourceName() + ", " +
                           formatGeneral(m_timeoutMs / 1000.0) + " s)");
}

bool GpibBERT::openSession() {
    ConnectionState& connection = m_context.connection;
    m_resourceManagerOpen = false;
    m_sessionOpen = false;
    try {
        VisaLibrary& visa = m_context.visa;
        m_lastStatus = visa.viOpenDefaultRM(&m_resourceManager);
        if (m_lastStatus < 0) {
            const std::string reason = visa.unavailableReason();
            message("Could not open a VISA Resource Manager" + (reason.empty() ? "" : "\r\n" + reason),
                    "Initialize Error");
            connection.bertConnectionType = kConnectionNone;
            return false;
        }
        m_resourceManagerOpen = true;
        const std::string name = resourceName();
        m_lastStatus = visa.viOpen(m_resourceManager, name.c_str(), VI_NO_LOCK, 0, &m_instrumentSession);
        if (m_lastStatus != VI_SUCCESS) {
            message("Could not open GPIB communications", "Initialize Error");
            connection.bertConnectionType = kConnectionNone;
            return false;
        }
        m_sessionOpen = true;
        m_lastStatus = visa.viSetAttribute(m_instrumentSession, VI_ATTR_TMO_VALUE,
                                           static_cast<ViAttrState>(m_timeoutMs));
        if (m_lastStatus != VI_SUCCESS) {
            message("Could not set GPIB timeout", "Initialize Error");
            connection.bertConnectionType = kConnectionNone;
            return false;
        }
        std::string reply;
        if (!getDeviceID(reply)) {
            message("Unable To Get Device ID: " + m_deviceID);
            connection.bertConnectionType = kConnectionNone;
            return false;
        }
        m_deviceID = reply;
        if (!m_model.identifies(m_deviceID)) {
            message("Invalid Device ID: " + m_deviceID + "\r\nA " + m_model.model + " gives " +
                    m_model.expectedIdentity + ".");
            connection.bertConnectionType = kConnectionNone;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        message(std::string(m_model.openErrorText) + "\r\n" + e.what());
        connection.bertConnectionType = kConnectionNone;
        return false;
    }
}

bool GpibBERT::getDeviceID(std::string& reply) {
    return sendCommand("*IDN?") && readResponse(reply);
}

bool GpibBERT::closeSession() {
    bool result = true;
    if (m_sessionOpen) {
        m_lastStatus = m_context.visa.viClose(m_instrumentSession);
        result = result && m_lastStatus == VI_SUCCESS;
        m_sessionOpen = false;
    }
    if (m_resourceManagerOpen) {
        m_lastStatus = m_context.visa.viClose(m_resourceManager);
        result = result && m_lastStatus == VI_SUCCESS;
        m_resourceManagerOpen = false;
    }
    return result;
}

bool GpibBERT::sendCommand(const std::string& command) {
    bool result = false;
    if (m_sessionOpen) {
        ViUInt32 written = 0;
        m_lastStatus =
            m_context.visa.viWrite(m_instrumentSession, reinterpret_cast<const ViByte*>(command.data()),
                                   static_cast<ViUInt32>(command.size()), &written);
        result = m_lastStatus == VI_SUCCESS;
    }
    if (noteExchange(result, false))
        message("Could not send: " + command, "Send command Error");
    return result;
}

bool GpibBERT::readResponse(std::string& reply) {
    bool result = false;
    reply.clear();
    if (m_sessionOpen) {
        ViByte buffer[kReadBufferBytes] = {};
        ViUInt32 count = 0;
        m_lastStatus = m_context.visa.viRead(m_instrumentSession, buffer, kReadBufferBytes, &count);
        // Anything but plain success is a failure, a reply that filled the whole buffer included.
        if (m_lastStatus == VI_SUCCESS) {
            result = true;
            // The instrument ends each reply with a line feed, which is not part of the reply.
            if (count > 0 && count <= kReadBufferBytes)
                reply.assign(reinterpret_cast<const char*>(buffer), count - 1);
        }
    }
    if (noteExchange(result, true))
        message("Could not get results", "Query Error");
    return result;
}

bool GpibBERT::query(const std::string& command, std::string& reply) {
    if (!sendCommand(command))
        return false;
    if (!readResponse(reply) && m_silent)
        instrumentSilent();
    return true;
}

void GpibBERT::pollQuery(const std::string& command, std::string& reply) {
    if (!query(command, reply))
        throw InstrumentSilent("The instrument did not take a command (" + resourceName() + ", " + command +
                               ")");
}

bool GpibBERT::beginAlignment(const double* threshold) {
    std::string reply;
    if (query("SENSE1:GATE:STATE?", reply) && reply != "0") {
        message(modelText("Failed - ", " ED currently performing a gated measurement"));
        return false;
    }
    if (!sendCommand("SENSE1:SYNC ON")) {
        message(modelText("Could Not Set ", " sync mode to auto"));
        return false;
    }
    if (threshold != nullptr && !sendCommand("SENSE1:EYE:THR " + text(*threshold))) {
        message(modelText("Could Not Set ", " Eye BER Threshold for autoalign to: ") + text(*threshold));
        return false;
    }
    return true;
}

bool GpibBERT::autoThresholdMode() {
    if (!sendCommand("SENSE1:VOLT:ZOTH:AUTO ON"))
        return true;
    // The reply is read even if the query could not be sent; it is then empty.
    std::string reply;
    sendCommand("SENSE1:VOLT:ZOTH:AUTO?");
    readResponse(reply);
    if (reply == "0") {
        message(modelText("Could Not Put ", " In Auto Threshold Mode"));
        return false;
    }
    return true;
}

bool GpibBERT::pollStage(const std::string& statusQuery, int tries, int waitMs,
                         const std::function<bool(std::string&)>& onDone) {
    std::string reply;
    for (int i = 0; i < tries; ++i) {
        pollQuery(statusQuery, reply);
        if (reply == "0")
            return onDone(reply);
        m_context.sleeper.sleepMs(waitMs);
    }
    return false;
}

bool GpibBERT::runAlignmentStage(const AlignmentStage& stage,
                                 const std::function<bool(std::string&)>& onDone) {
    if (!sendCommand(stage.start)) {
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
            return startsWith(reply, expected);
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

void GpibBERT::setDelayRange(double bitPeriodPS) {
    MeasurementRecord& r = m_context.record;
    r.minDelayPS = toInt16(0 - bitPeriodPS / 2);
    r.maxDelayPS = toInt16(bitPeriodPS / 2);
}

bool GpibBERT::getEyeMeasurements() {
    MeasurementRecord& r = m_context.record;
    std::string reply;
    query(m_model.frequencyQuery, reply);
    r.Frequency = parseNumber(reply);
    if (!(r.Frequency > 0)) {
        message("invalid frequency: " + text(r.Frequency));
        return false;
    }
    r.bitPeriodPS = checked::mul(checked::div(1, r.Frequency), 1e12);
    setDelayRange(r.bitPeriodPS);
    if (r.setup.manualStartEdges)
        return true;

    query("SENSE1:EYE:WIDTH?", reply);
    r.EyeWidth = checked::mul(parseNumber(reply), 1e12);
    query("INPUT1:DELAY?", reply);
    r.EyeCenter = checked::mul(parseNumber(reply), 1e12);
    deriveStartEdges(r);
    return true;
}

double GpibBERT::getDeltaBER(double delay) {
    const double seconds = delay / 1e12;
    if (!sendCommand("INPUT1:DELAY " + text(seconds)))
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
    if (!sendCommand("SENSE1:GATE:STATE ON")) {
        message(modelText("Could Not Start ", " Gating"));
        return Gate::StartFailed;
    }
    std::string reply;
    const int tries = m_context.record.setup.maxAccumTimeSec + 1;
    for (int i = 0; i < tries; ++i) {
        pollQuery("SENSE1:GATE:STATE?", reply);
        if (reply == "0")
            return Gate::Closed;
        m_context.sleeper.sleepMs(1000);
    }
    if (!sendCommand("SENSE1:GATE:STATE OFF"))
        message(modelText("Could Not Stop ", " Gating"));
    return Gate::TimedOut;
}

double GpibBERT::getAccumulatedBER() {
    try {
        if (runGate() == Gate::StartFailed)
            return -1;
        // After a time-out the result covers the bits accumulated so far.
        std::string reply;
        if (!query("FETCH:SENSE1:ERATIO:TOTAL?", reply)) {
            message(modelText("Could Not Fetch ", " Accumulated BER"));
            return -1;
        }
        const double ber = parseNumber(reply);
        if (ber > 0)
            return ber;

        // No error counted: report the resolution of the accumulation, as a negative value.
        if (!query("FETCH:SENSE2:BCOUNT?", reply)) {
            message(modelText("Could Not Fetch ", " Accumulated bits"));
            return -1;
        }
        const double bits = parseNumber(reply);
        if (!(bits > 0)) {
            message(modelText("Could Not Fetch ", " Accumulated bits"));
            return -1;
        }
        return -1 / bits;
    } catch (const InstrumentSilent&) {
        throw;
    } catch (const std::exception& e) {
        message(std::string("Error in getting Accumulated BER\r\n") + e.what());
        return -1;
    }
}

bool GpibBERT::setupGatingByError() {
    if (!sendCommand("SENSE1:GATE:MODE SINGLE")) {
        message(modelText("Could Not Set ", " Single Gating Mode"));
        return false;
    }
    if (!sendCommand("SENSE1:GATE:MANNER ERR")) {
        message(modelText("Could Not Set ", " Gating By Error"));
        return false;
    }
    const std::string errors = std::to_string(m_context.record.setup.errorsPerPoint);
    if (!sendCommand("SENSE1:GATE:PERIOD:ERR " + errors)) {
        message(modelText("Could Not Set ", " Gating By Error Number To: ") + errors);
        return false;
    }
    return true;
}

bool GpibBERT::setSyncThreshold(double syncThreshold) {
    try {
        if (!sendCommand("SENSE1:SYNC:THR " + text(syncThreshold))) {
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
