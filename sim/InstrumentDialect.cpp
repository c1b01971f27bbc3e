// SPDX-License-Identifier: MIT
// The command language of a simulated instrument.
#include "InstrumentDialect.h"

#include "InstrumentModels.h"

#include <algorithm>

namespace {

using Match = DialectCommand::Match;

// How long an alignment step takes, virtual s: one step alone, or the first and each later one of several.
constexpr double kOnlyStepSec = 3.5;
// With two stages, the whole alignment takes 2.5 + 4.0 = 6.5 virtual seconds, against 3.5 for a
// model with a single stage; describedDialect uses the same split for any number of stages.
constexpr double kFirstStepSec = 2.5;
constexpr double kLaterStepSec = 4.0;

// A command of a description: fixed text, or a template whose placeholder stands for the argument.
DialectCommand described(const std::string& command, Operation operation, int step = 0) {
    // The placeholder runs from the first '{' to the first '}' after it, and whatever it holds is
    // dropped: "SOUR:DEL {x} PS" becomes a Value command with prefix "SOUR:DEL " and suffix " PS".
    const size_t open = command.find('{');
    const size_t close = open == std::string::npos ? std::string::npos : command.find('}', open);
    // With no '{', or a '{' that is never closed, the whole text (braces included) has to match
    // exactly.
    if (close == std::string::npos)
        return {Match::Exact, command, operation, step, {}};
    return {Match::Value, command.substr(0, open), operation, step, command.substr(close + 1)};
}

// A text that does not start with `passed`, worded as an instrument reports a failed stage: "clock to
// data input delay aligned" fails as "clock to data input delay alignment failed".
std::string failedText(const std::string& passed) {
    // Everything up to and including the last blank is kept, and the last word is replaced. A
    // passed text without a blank becomes just "alignment failed".
    const size_t lastBlank = passed.rfind(' ');
    std::string text = (lastBlank == std::string::npos ? std::string() : passed.substr(0, lastBlank + 1)) +
                       "alignment failed";
    // If the reworded text still starts with the passed one, a starts-with check would read the
    // failure as a pass. For example, "alignment" gives "alignment failed", so "not alignment" is
    // used instead.
    return text.starts_with(passed) ? "not " + passed : text;
}

// A built-in command: its argument is what follows the prefix.
DialectCommand builtIn(Match match, const std::string& prefix, Operation operation, int step = 0) {
    // A built-in entry has no suffix, so a Value entry's argument is everything after the prefix.
    // For example, "INPUT1:DELAY 1.5e-11" gives "1.5e-11", and a bare "INPUT1:DELAY " gives an
    // empty argument.
    return {match, prefix, operation, step, {}};
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// With no blank, find gives npos and substr takes the whole text, so "*IDN?" is its own header.
std::string commandHeader(const std::string& command) {
    return command.substr(0, command.find(' '));
}

// Entries are tried in list order and the first match wins. This is why the built-in Exact
// "SENSE1:VOLT:ZOTH:AUTO ON" precedes the Header entry "SENSE1:VOLT:ZOTH:AUTO", which would
// otherwise take ON as AutoThresholdOff too.
std::optional<InstrumentDialect::Found> InstrumentDialect::find(const std::string& command) const {
    for (const DialectCommand& c : commands) {
        switch (c.match) {
        case Match::Exact:
            if (command == c.prefix)
                return Found{c.operation, c.step, {}};
            break;
        case Match::Header:
            // A question mark is part of the header, so "SENSE1:GATE:STATE?" and
            // "SENSE1:GATE:STATE ON" never match each other's Header entry.
            if (commandHeader(command) == c.prefix)
                return Found{c.operation, c.step, {}};
            break;
        case Match::Value:
            // The length test keeps prefix and suffix from overlapping: "AB" against prefix "AB"
            // and suffix "B" passes both text tests but is rejected here, since 2 < 3.
            if (command.size() >= c.prefix.size() + c.suffix.size() && command.starts_with(c.prefix) &&
                command.ends_with(c.suffix))
                return Found{
                    c.operation, c.step,
                    command.substr(c.prefix.size(), command.size() - c.prefix.size() - c.suffix.size())};
            break;
        }
    }
    // An unknown command yields nothing rather than an error; what the instrument does with it is
    // left to the caller.
    return std::nullopt;
}

InstrumentDialect builtInDialect(SimulatedModel model) {
    InstrumentDialect d;
    switch (model) {
    case SimulatedModel::QX318:
        d.name = "QX318";
        d.identity = "CORVANE TECHNOLOGIES,QX773A Error Detector,SN31800421,FW3.02";
        break;
    case SimulatedModel::QX460:
        d.name = "QX460";
        d.identity = "Corvane Technologies, QX460,SN46000117,FW1.8";
        break;
    case SimulatedModel::QX316:
        d.name = "QX316";
        d.identity = "KESTREL-DYNAMIX,QX772B,SN31600088,FW5.1";
        break;
    }
    // The heartbeat is the one the GPIB model table gives for the same name; value() throws
    // std::bad_optional_access if that entry has none.
    d.heartbeatSec = findGpibModel(d.name)->heartbeatSec.value();
    d.delayFromZero = model == SimulatedModel::QX460;
    // Every model answers the commands they share; the alignment is each one's own.
    d.commands = {
        builtIn(Match::Header, "*IDN?", Operation::Identify),
        builtIn(Match::Header, "SENSE1:GATE:STATE?", Operation::GateState),
        builtIn(Match::Header, "SENSE1:SYNC:THR?", Operation::Sync),
        builtIn(Match::Header, "SENSE1:VOLT:ZOTH:AUTO?", Operation::AutoThreshold),
        builtIn(Match::Header, model == SimulatedModel::QX316 ? "FETCH:SENSE2:FREQUENCY?" : "SENSE2:FREQ?",
                Operation::Rate),
        builtIn(Match::Header, "SENSE1:EYE:WIDTH?", Operation::EyeWidth),
        builtIn(Match::Header, "INPUT1:DELAY?", Operation::Delay),
        builtIn(Match::Header, "FETCH:SENSE1:ERATIO:DELTA?", Operation::Delta),
        builtIn(Match::Header, "FETCH:SENSE1:ERATIO:TOTAL?", Operation::Totals),
        builtIn(Match::Header, "FETCH:SENSE2:BCOUNT?", Operation::Bits),
        builtIn(Match::Value, "INPUT1:DELAY ", Operation::SetDelay),
        builtIn(Match::Value, "SENSE1:SYNC:THR ", Operation::SetSync),
        builtIn(Match::Value, "SENSE1:EYE:THR ", Operation::SetEyeThreshold),
        builtIn(Match::Exact, "SENSE1:VOLT:ZOTH:AUTO ON", Operation::AutoThresholdOn),
        builtIn(Match::Header, "SENSE1:VOLT:ZOTH:AUTO", Operation::AutoThresholdOff),
        builtIn(Match::Value, "SENSE1:GATE:PERIOD:ERR ", Operation::SetGateErrors),
        builtIn(Match::Exact, "SENSE1:GATE:STATE ON", Operation::StartGate),
        builtIn(Match::Exact, "SENSE1:GATE:STATE OFF", Operation::StopGate),
    };
    // "SENSE1:GATE:STATE" is the header of both the ON and OFF commands. A command with any header
    // outside this set, such as "INPUT1:DELAY?" or "SENSE1:GATE:PERIOD:ERR 100", counts as the
    // gate's result having been taken.
    d.gateHeaders = {"SENSE1:GATE:STATE", "SENSE1:GATE:STATE?", "FETCH:SENSE1:ERATIO:TOTAL?",
                     "FETCH:SENSE2:BCOUNT?"};
    if (model == SimulatedModel::QX460) {
        d.commands.push_back(builtIn(Match::Exact, "SENSE1:EYE:ALIGN:AUTO ONCE", Operation::StartStep));
        d.commands.push_back(builtIn(Match::Header, "SENSE1:EYE:ALIGN:AUTO?", Operation::StepStatus));
        // Fields in DialectStep order: 3.5 s, idle CS_IDLE, running CS_RUNNING, success
        // CS_SUCCESSFUL, failure CS_FAILED, and the step centres the delay. It has no status texts
        // and no register bits, since the QX460 has neither query.
        d.steps = {{kOnlyStepSec, "CS_IDLE", "CS_RUNNING", "CS_SUCCESSFUL", "CS_FAILED", true, "", "", 0}};
        return d;
    }
    // The step index passed here comes back as Found::step, tying TCENTER to steps[0] and ACENTER
    // to steps[1].
    d.commands.push_back(builtIn(Match::Exact, "SENSE1:EYE:TCENTER ONCE", Operation::StartStep, 0));
    d.commands.push_back(builtIn(Match::Exact, "SENSE1:EYE:ACENTER ONCE", Operation::StartStep, 1));
    d.commands.push_back(builtIn(Match::Header, "SENSE1:EYE:TCENTER?", Operation::StepStatus, 0));
    d.commands.push_back(builtIn(Match::Header, "SENSE1:EYE:ACENTER?", Operation::StepStatus, 1));
    d.commands.push_back(builtIn(Match::Header, "SENSE1:EYE:STEXT?", Operation::StatusText));
    // Only the QX316 has a status register command, so only its steps carry a failure value (1024)
    // for it to report.
    const int failedBits = model == SimulatedModel::QX316 ? 1024 : 0;
    if (model == SimulatedModel::QX316)
        d.commands.push_back(builtIn(Match::Header, "STAT:QUES:COND?", Operation::Register));
    // Both steps read "0" when idle and on success and "1" while running, and neither has a
    // failure word. A failure shows as success together with a status text or register value that
    // fails the check. Only the first step centres the delay.
    d.steps = {{kFirstStepSec, "0", "1", "0", "", true, "clock to data input delay aligned",
                failedText("clock to data input delay aligned"), failedBits},
               {kLaterStepSec, "0", "1", "0", "", false, "0/1 data input threshold centered",
                failedText("0/1 data input threshold centered"), failedBits}};
    return d;
}

InstrumentDialect describedDialect(const ModelDescription& description) {
    const ModelDescription& m = description;
    InstrumentDialect d;
    d.name = m.name;
    // The first maker's prefix and every name the identification must contain.
    std::string identity = m.identification.startsWith.empty() ? "" : m.identification.startsWith.front();
    for (const std::string& text : m.identification.contains)
        if (identity.find(text) == std::string::npos)
            identity += (identity.empty() ? "" : ",") + text;
    d.identity = identity + ",SN0001,FW1.0";
    d.heartbeatSec = m.heartbeatSec;
    d.delayFromZero = m.delay.range == DelayRange::FromZero;
    d.delayUnit = m.delay.unit;
    d.rateUnit = m.eye.rateUnit;
    d.gateClosed = m.gate.closed;
    // Only the closed value is described. The open value is "0" when closed is "1", and "1" for
    // any other closed value, so a closed value of "CLOSED" gives an open value of "1".
    d.gateOpen = m.gate.closed == "1" ? "0" : "1";
    d.autoThresholdOff = m.alignment.autoThresholdRefused;
    // The same rule derives the value that reports auto threshold as on from the one that reports
    // it refused.
    d.autoThresholdOn = m.alignment.autoThresholdRefused == "1" ? "0" : "1";

    std::vector<DialectCommand>& c = d.commands;
    // Any of these command texts may be empty. Such entries are erased at the end, so none needs a
    // check here.
    c.push_back(described(m.identification.query, Operation::Identify));
    c.push_back(described(m.delay.set, Operation::SetDelay));
    c.push_back(described(m.delay.query, Operation::Delay));
    c.push_back(described(m.eye.frequencyQuery, Operation::Rate));
    c.push_back(described(m.eye.widthQuery, Operation::EyeWidth));
    c.push_back(described(m.eye.centreQuery, Operation::Delay)); // the alignment leaves it there
    c.push_back(described(m.deltaQuery, Operation::Delta));
    c.push_back(described(m.gate.errorCount, Operation::SetGateErrors));
    c.push_back(described(m.gate.start, Operation::StartGate));
    c.push_back(described(m.gate.stop, Operation::StopGate));
    c.push_back(described(m.gate.stateQuery, Operation::GateState));
    c.push_back(described(m.gate.totalsQuery, Operation::Totals));
    if (m.gate.bitsQuery)
        c.push_back(described(*m.gate.bitsQuery, Operation::Bits));
    if (m.alignment.threshold)
        c.push_back(described(*m.alignment.threshold, Operation::SetEyeThreshold));
    if (m.alignment.autoThreshold)
        c.push_back(described(*m.alignment.autoThreshold, Operation::AutoThresholdOn));
    c.push_back(described(m.alignment.autoThresholdQuery, Operation::AutoThreshold));
    if (m.sync) {
        c.push_back(described(m.sync->set, Operation::SetSync));
        c.push_back(described(m.sync->query, Operation::Sync));
    }
    // Single gating, gating by errors and sync on are how the instrument runs anyway: they need no entry.
    for (const std::string* gate : {&m.gate.start, &m.gate.stop, &m.gate.stateQuery, &m.gate.totalsQuery})
        d.gateHeaders.insert(commandHeader(*gate));
    if (m.gate.bitsQuery)
        d.gateHeaders.insert(commandHeader(*m.gate.bitsQuery));

    const size_t count = m.alignment.steps.size();
    for (size_t i = 0; i < count; ++i) {
        const AlignmentStep& s = m.alignment.steps[i];
        const int index = static_cast<int>(i);
        c.push_back(described(s.start, Operation::StartStep, index));
        c.push_back(described(s.poll.query, Operation::StepStatus, index));
        DialectStep step;
        // One step takes 3.5 s. With three steps, the first takes 2.5 s and each later one 4.0 s,
        // 10.5 s in all.
        step.durationSec = count == 1 ? kOnlyStepSec : (i == 0 ? kFirstStepSec : kLaterStepSec);
        step.success = s.success.empty() ? "0" : s.success.front();
        // Before it is ever started, a step reports its success value, as the built-in QX318 steps
        // report "0" both idle and done.
        step.idle = step.success;
        // The running value is the first of these candidates that the description lists as neither
        // success nor failure. If all four are taken, it stays empty.
        for (const char* running : {"1", "BUSY", "RUNNING", "WAIT"})
            if (!contains(s.success, running) && !contains(s.failure, running)) {
                step.running = running;
                break;
            }
        step.failure = s.failure.empty() ? "" : s.failure.front();
        // Every stage that succeeds leaves the delay at the eye centre: so does the one that ends last.
        step.centresDelay = true;
        // At most one check kind is used per step: a starts-with text wins over a register bit,
        // and its query becomes a StatusText command for this step index.
        if (s.check && s.check->startsWith) {
            step.passedText = *s.check->startsWith;
            step.failedText = failedText(step.passedText);
            c.push_back(described(s.check->query, Operation::StatusText, index));
        } else if (s.check && s.check->bitClear) {
            step.failedBits = *s.check->bitClear;
            c.push_back(described(s.check->query, Operation::Register, index));
        }
        d.steps.push_back(step);
    }
    // A description may leave an operation out (no auto threshold query): an empty command asks nothing.
    std::erase_if(
        c, [](const DialectCommand& command) { return command.prefix.empty() && command.suffix.empty(); });
    return d;
}
