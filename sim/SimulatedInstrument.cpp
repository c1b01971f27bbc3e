// SPDX-License-Identifier: MIT
// A simulated QX-series BERT.
#include "SimulatedInstrument.h"

#include "InstrumentModels.h"
#include "NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kDelayAlignSeconds = 2.5;
constexpr double kThresholdAlignSeconds = 4.0;
constexpr double kEyeAlignSeconds = 3.5;
const double kNever = std::numeric_limits<double>::infinity();
// A gate that never closes by itself counts over this long at most, s (about 12 days).
constexpr double kCountingHorizonSec = 1 << 20;
// How finely a gate's errors are placed in time: its span halved this often.
constexpr int kHalvings = 60;

bool parseArgument(const std::string& text, double& value) {
    try {
        value = parseNumber(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

SimulatedInstrument::SimulatedInstrument(SimulatedModel model, const EyeParameters& eye, VirtualClock& clock,
                                         uint64_t seed)
    : m_model(model), m_heartbeatSec(findGpibModel(modelName(model))->heartbeatSec.value()), m_eye(eye),
      m_clock(clock), m_random(seed) {}

const char* SimulatedInstrument::modelName(SimulatedModel model) {
    switch (model) {
    case SimulatedModel::QX318:
        return "QX318";
    case SimulatedModel::QX460:
        return "QX460";
    case SimulatedModel::QX316:
        return "QX316";
    }
    return "";
}

std::string SimulatedInstrument::defaultIdentity(SimulatedModel model) {
    switch (model) {
    case SimulatedModel::QX318:
        return "CORVANE TECHNOLOGIES,QX773A Error Detector,SN31800421,FW3.02";
    case SimulatedModel::QX460:
        return "Corvane Technologies, QX460,SN46000117,FW1.8";
    case SimulatedModel::QX316:
        return "KESTREL-DYNAMIX,QX772B,SN31600088,FW5.1";
    }
    return {};
}

std::string SimulatedInstrument::number(double value) const {
    // SCPI NR3 form, "+1.00000000E-03", whatever the process locale.
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 8).ptr;
    std::string reply(text, end);
    for (char& c : reply)
        if (c == 'e')
            c = 'E';
    return value < 0 ? reply : "+" + reply;
}

long long SimulatedInstrument::poisson(double mean) {
    if (!(mean > 0))
        return 0;
    std::poisson_distribution<long long> distribution(mean);
    return distribution(m_random);
}

void SimulatedInstrument::setDelayPS(double delayPS) {
    const double ui = m_eye.bitPeriodPS();
    const double low = m_model == SimulatedModel::QX460 ? 0 : -ui / 2;
    m_delayPS = std::clamp(delayPS, low, low + ui);
}

bool SimulatedInstrument::aligning(double started, double duration) const {
    if (started < 0)
        return false;
    return activeFaults().alignNeverCompletes || m_clock.seconds() < started + duration;
}

void SimulatedInstrument::startGate() {
    m_gateOpen = true;
    m_gateStarted = m_clock.seconds();
    m_gateStopped = -1;
    m_gateBER = m_eye.berAt(m_delayPS);
    m_gateCountsOn = activeFaults().gateNeverCloses;
    m_beforeUnreadGate = m_random;
    // The gate's own draws come from its seed: how often its counts are read changes nothing else.
    m_gateSeed = m_random();
    const double errorRate = m_gateBER * m_eye.parameters().dataRateHz; // errors per second
    if (m_gateCountsOn || !(errorRate > 0)) {
        m_gateDuration = kNever;
        m_gateSpanErrors = 0;
        if (errorRate > 0) {
            std::mt19937_64 draws(m_gateSeed);
            m_gateSpanErrors = std::poisson_distribution<long long>(errorRate * kCountingHorizonSec)(draws);
        }
    } else {
        // The time to the n-th error of a Poisson process; the n - 1 before it fall evenly over that time.
        std::gamma_distribution<double> timeToErrors(m_gateErrors, 1 / errorRate);
        m_gateDuration = timeToErrors(m_random);
        m_gateSpanErrors = m_gateErrors - 1;
    }
}

void SimulatedInstrument::stopGate() {
    if (!m_gateOpen)
        return;
    m_gateOpen = false;
    const double now = m_clock.seconds();
    if (now < m_gateStarted + m_gateDuration) {
        // Stopped early: fewer errors than the gate waits for.
        m_gateStopped = now;
        m_stoppedErrors = errorsBy(now);
    } else {
        m_gateStopped = m_gateStarted + m_gateDuration;
        m_stoppedErrors = m_gateErrors;
    }
}

double SimulatedInstrument::errorsBy(double now) const {
    // The errors of the gate's span, placed by halving it again and again: each half gets a binomial
    // share of its parent's, drawn from the gate's seed and the half's place. Every look at the gate
    // finds the same errors at the same times, whenever and however often it looks.
    const double t = now - m_gateStarted;
    double from = 0, to = std::isfinite(m_gateDuration) ? m_gateDuration : kCountingHorizonSec;
    long long within = m_gateSpanErrors, counted = 0;
    uint64_t node = 1;
    for (int depth = 0; within > 0 && depth < kHalvings; ++depth) {
        if (t >= to)
            return static_cast<double>(counted + within);
        if (t <= from)
            break;
        const double middle = (from + to) / 2;
        std::mt19937_64 draws(m_gateSeed ^ (node * 0x9E3779B97F4A7C15ULL));
        const long long first = std::binomial_distribution<long long>(within, 0.5)(draws);
        if (t >= middle) {
            counted += first;
            within -= first;
            from = middle;
            node = 2 * node + 1;
        } else {
            within = first;
            to = middle;
            node = 2 * node;
        }
    }
    return static_cast<double>(counted);
}

void SimulatedInstrument::closeGateIfDone() {
    if (m_gateOpen && m_clock.seconds() >= m_gateStarted + m_gateDuration)
        stopGate(); // the error count was reached: a single gate closes by itself
}

void SimulatedInstrument::gateTotals(double& bits, double& errors) {
    const double now = m_clock.seconds();
    closeGateIfDone();
    if (m_gateOpen) {
        bits = (now - m_gateStarted) * m_eye.parameters().dataRateHz;
        errors = errorsBy(now);
        return;
    }
    if (m_gateStopped < 0) {
        bits = errors = 0;
        return;
    }
    bits = (m_gateStopped - m_gateStarted) * m_eye.parameters().dataRateHz;
    errors = m_stoppedErrors;
}

const InstrumentFaults& SimulatedInstrument::activeFaults() const {
    static const InstrumentFaults none;
    return m_commands >= faults.afterCommands ? faults : none;
}

bool SimulatedInstrument::silent() {
    if (!(faults.silentForSec > 0) || m_commands < faults.silentAfterCommands)
        return false;
    if (m_silenceStarted < 0)
        m_silenceStarted = m_clock.seconds();
    return m_clock.seconds() < m_silenceStarted + faults.silentForSec;
}

void SimulatedInstrument::deviceClear() {
    ++m_clears;
    if (m_beforeUnreadGate) {
        m_random = *m_beforeUnreadGate;
        m_beforeUnreadGate.reset();
        m_gateOpen = false;
        m_gateStopped = -1;
    }
}

std::optional<std::string> SimulatedInstrument::handle(const std::string& command) {
    const size_t space = command.find(' ');
    const std::string header = command.substr(0, space);
    // A silent instrument draws nothing: what it answers afterwards is what it would have answered.
    if (silent())
        return std::nullopt;
    // Any command but the gate's own says that its result was taken: a clear no longer gives it back.
    if (header != "SENSE1:GATE:STATE" && header != "SENSE1:GATE:STATE?" &&
        header != "FETCH:SENSE1:ERATIO:TOTAL?" && header != "FETCH:SENSE2:BCOUNT?")
        m_beforeUnreadGate.reset();
    ++m_commands;
    if (!header.empty() && header.back() == '?') {
        std::optional<std::string> reply = query(header);
        if (!reply || activeFaults().noAnswer)
            return std::nullopt;
        if (header != "*IDN?") {
            if (activeFaults().garbageReplies)
                reply = "#?!*garbled";
            else if (activeFaults().emptyReplies)
                reply = "";
        }
        return *reply + "\n";
    }
    setting(header, space == std::string::npos ? std::string() : command.substr(space + 1));
    return std::nullopt;
}

void SimulatedInstrument::setting(const std::string& header, const std::string& argument) {
    const double now = m_clock.seconds();
    double value = 0;
    if (header == "INPUT1:DELAY" && parseArgument(argument, value)) {
        setDelayPS(value * 1e12);
    } else if (header == "SENSE1:SYNC:THR" && parseArgument(argument, value)) {
        m_syncThreshold = value;
    } else if (header == "SENSE1:EYE:THR" && parseArgument(argument, value)) {
        m_eyeThreshold = value;
    } else if (header == "SENSE1:VOLT:ZOTH:AUTO") {
        m_autoThreshold = argument == "ON";
    } else if (header == "SENSE1:EYE:TCENTER" && argument == "ONCE" && m_model != SimulatedModel::QX460) {
        m_delayAlignStarted = now;
    } else if (header == "SENSE1:EYE:ACENTER" && argument == "ONCE" && m_model != SimulatedModel::QX460) {
        m_thresholdAlignStarted = now;
    } else if (header == "SENSE1:EYE:ALIGN:AUTO" && argument == "ONCE" && m_model == SimulatedModel::QX460) {
        m_eyeAlignStarted = now;
    } else if (header == "SENSE1:GATE:PERIOD:ERR" && parseArgument(argument, value) && value >= 1 &&
               value <= 1e9) {
        m_gateErrors = static_cast<int>(value);
    } else if (header == "SENSE1:GATE:STATE") {
        if (argument == "ON")
            startGate();
        else if (argument == "OFF")
            stopGate();
    }
    // SENSE1:SYNC ON, SENSE1:GATE:MODE SINGLE and SENSE1:GATE:MANNER ERR are how this instrument runs
    // anyway; other settings are ignored.
}

std::optional<std::string> SimulatedInstrument::query(const std::string& header) {
    const bool qx460 = m_model == SimulatedModel::QX460;
    if (header == "*IDN?")
        return faults.identity.value_or(defaultIdentity(m_model));
    if (header == "SENSE1:GATE:STATE?") {
        closeGateIfDone();
        return m_gateOpen ? "1" : "0";
    }
    if (header == "SENSE1:SYNC:THR?")
        return number(m_syncThreshold);
    if (header == "SENSE1:VOLT:ZOTH:AUTO?")
        return m_autoThreshold ? "1" : "0";
    if (!qx460 && (header == "SENSE1:EYE:TCENTER?" || header == "SENSE1:EYE:ACENTER?")) {
        const bool delayStage = header == "SENSE1:EYE:TCENTER?";
        const double started = delayStage ? m_delayAlignStarted : m_thresholdAlignStarted;
        if (aligning(started, delayStage ? kDelayAlignSeconds : kThresholdAlignSeconds))
            return "1";
        if (started >= 0) {
            if (delayStage && !activeFaults().alignFails)
                setDelayPS(m_eye.parameters().eyeCenterPS);
            m_statusText = delayStage ? "clock to data input delay " : "0/1 data input threshold ";
            m_statusText +=
                activeFaults().alignFails ? "alignment failed" : (delayStage ? "aligned" : "centered");
        }
        return "0";
    }
    if (!qx460 && header == "SENSE1:EYE:STEXT?")
        return m_statusText;
    if (m_model == SimulatedModel::QX316 && header == "STAT:QUES:COND?")
        return activeFaults().alignFails ? "1024" : "0";
    if (qx460 && header == "SENSE1:EYE:ALIGN:AUTO?") {
        if (m_eyeAlignStarted < 0)
            return "CS_IDLE";
        if (aligning(m_eyeAlignStarted, kEyeAlignSeconds))
            return "CS_RUNNING";
        if (activeFaults().alignFails)
            return "CS_FAILED";
        setDelayPS(m_eye.parameters().eyeCenterPS);
        return "CS_SUCCESSFUL";
    }
    if (header == (m_model == SimulatedModel::QX316 ? "FETCH:SENSE2:FREQUENCY?" : "SENSE2:FREQ?"))
        return number(m_eye.parameters().dataRateHz);
    if (header == "SENSE1:EYE:WIDTH?")
        return number(m_eye.eyeWidthAt(m_eyeThreshold) / 1e12);
    if (header == "INPUT1:DELAY?")
        return number((m_delayPS + activeFaults().delayReadbackOffsetPS) / 1e12);
    if (header == "FETCH:SENSE1:ERATIO:DELTA?") {
        // Errors counted over the latest heartbeat at the current delay.
        const double bits = m_eye.parameters().dataRateHz * heartbeatSec();
        return number(static_cast<double>(poisson(m_eye.berAt(m_delayPS) * bits)) / bits);
    }
    if (header == "FETCH:SENSE1:ERATIO:TOTAL?" || header == "FETCH:SENSE2:BCOUNT?") {
        double bits = 0, errors = 0;
        gateTotals(bits, errors);
        if (header == "FETCH:SENSE2:BCOUNT?")
            return number(std::floor(bits));
        return number(bits > 0 ? errors / bits : 0);
    }
    return std::nullopt;
}
