// SPDX-License-Identifier: MIT
// A simulated BERT.
#include "SimulatedInstrument.h"

#include "NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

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
    : m_model(model), m_dialect(builtInDialect(model)), m_eye(eye), m_clock(clock), m_random(seed),
      m_stepStarted(m_dialect.steps.size(), -1) {}

SimulatedInstrument::SimulatedInstrument(const ModelDescription& description, const EyeParameters& eye,
                                         VirtualClock& clock, uint64_t seed)
    : m_dialect(describedDialect(description)), m_eye(eye), m_clock(clock), m_random(seed),
      m_stepStarted(m_dialect.steps.size(), -1) {}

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
    return builtInDialect(model).identity;
}

double SimulatedInstrument::delayInUnit(double delayPS) const {
    return delayPS / psPerDelayUnit(m_dialect.delayUnit);
}

double SimulatedInstrument::delayFromUnit(double value) const {
    return value * psPerDelayUnit(m_dialect.delayUnit);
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
    const double low = m_dialect.delayFromZero ? 0 : -ui / 2;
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
    // A silent instrument draws nothing: what it answers afterwards is what it would have answered.
    if (silent())
        return std::nullopt;
    // Any command but the gate's own says that its result was taken: a clear no longer gives it back.
    if (!m_dialect.gateHeaders.contains(commandHeader(command)))
        m_beforeUnreadGate.reset();
    ++m_commands;
    const std::optional<InstrumentDialect::Found> found = m_dialect.find(command);
    if (!found)
        return std::nullopt;
    std::optional<std::string> reply = perform(*found);
    if (!reply || activeFaults().noAnswer)
        return std::nullopt;
    if (found->operation != Operation::Identify) {
        if (activeFaults().garbageReplies)
            reply = "#?!*garbled";
        else if (activeFaults().emptyReplies)
            reply = "";
    }
    return *reply + "\n";
}

std::string SimulatedInstrument::stepStatus(int step) {
    const DialectStep& s = m_dialect.steps.at(static_cast<size_t>(step));
    const double started = m_stepStarted.at(static_cast<size_t>(step));
    if (started < 0)
        return s.idle;
    if (aligning(started, s.durationSec))
        return s.running;
    if (activeFaults().alignFails) {
        m_statusText = s.failedText;
        return s.failure.empty() ? s.success : s.failure;
    }
    if (s.centresDelay)
        setDelayPS(m_eye.parameters().eyeCenterPS);
    m_statusText = s.passedText;
    return s.success;
}

std::optional<std::string> SimulatedInstrument::perform(const InstrumentDialect::Found& found) {
    double value = 0;
    // Only a setting that takes a number reads one: most commands have no argument to read.
    const auto numeric = [&] { return parseArgument(found.argument, value); };
    switch (found.operation) {
    case Operation::Identify:
        return faults.identity.value_or(m_dialect.identity);
    case Operation::SetDelay:
        if (numeric())
            setDelayPS(delayFromUnit(value));
        return std::nullopt;
    case Operation::Delay:
        return number(delayInUnit(m_delayPS + activeFaults().delayReadbackOffsetPS));
    case Operation::Rate:
        return number(m_eye.parameters().dataRateHz / rateInHertz(1, m_dialect.rateUnit));
    case Operation::EyeWidth:
        return number(delayInUnit(m_eye.eyeWidthAt(m_eyeThreshold)));
    case Operation::Delta: {
        // Errors counted over the latest heartbeat at the current delay.
        const double bits = m_eye.parameters().dataRateHz * heartbeatSec();
        return number(static_cast<double>(poisson(m_eye.berAt(m_delayPS) * bits)) / bits);
    }
    case Operation::SetGateErrors:
        if (numeric() && value >= 1 && value <= 1e9)
            m_gateErrors = static_cast<int>(value);
        return std::nullopt;
    case Operation::StartGate:
        startGate();
        return std::nullopt;
    case Operation::StopGate:
        stopGate();
        return std::nullopt;
    case Operation::GateState:
        closeGateIfDone();
        return m_gateOpen ? m_dialect.gateOpen : m_dialect.gateClosed;
    case Operation::Totals:
    case Operation::Bits: {
        double bits = 0, errors = 0;
        gateTotals(bits, errors);
        if (found.operation == Operation::Bits)
            return number(std::floor(bits));
        return number(bits > 0 ? errors / bits : 0);
    }
    case Operation::SetEyeThreshold:
        if (numeric())
            m_eyeThreshold = value;
        return std::nullopt;
    case Operation::AutoThresholdOn:
    case Operation::AutoThresholdOff:
        m_autoThreshold = found.operation == Operation::AutoThresholdOn;
        return std::nullopt;
    case Operation::AutoThreshold:
        return m_autoThreshold ? m_dialect.autoThresholdOn : m_dialect.autoThresholdOff;
    case Operation::StartStep:
        m_stepStarted.at(static_cast<size_t>(found.step)) = m_clock.seconds();
        return std::nullopt;
    case Operation::StepStatus:
        return stepStatus(found.step);
    case Operation::StatusText:
        return m_statusText;
    case Operation::Register:
        return std::to_string(
            activeFaults().alignFails ? m_dialect.steps.at(static_cast<size_t>(found.step)).failedBits : 0);
    case Operation::SetSync:
        if (numeric())
            m_syncThreshold = value;
        return std::nullopt;
    case Operation::Sync:
        return number(m_syncThreshold);
    }
    return std::nullopt;
}
