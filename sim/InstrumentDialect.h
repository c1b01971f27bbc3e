// SPDX-License-Identifier: MIT
// The command language of a simulated instrument: which command asks for which of its operations, in
// which units it speaks, and how it words the replies that are not plain numbers. Built in for the QX
// models, or taken from a model description, so that one instrument answers either.
#pragma once

#include "ModelDescription.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

enum class SimulatedModel { QX318, QX460, QX316 };

// What a simulated instrument can be asked to do.
enum class Operation {
    Identify,
    SetDelay, // the argument is a delay in the dialect's delay unit
    Delay,    // the delay set (plus the read-back fault), in the delay unit
    Rate,     // the data rate, in the rate unit
    EyeWidth, // at the eye threshold, in the delay unit
    Delta,    // the delta BER over the latest heartbeat
    SetGateErrors,
    StartGate,
    StopGate,
    GateState,
    Totals, // the gate's BER
    Bits,   // the gate's bit count
    SetEyeThreshold,
    AutoThresholdOn,
    AutoThresholdOff,
    AutoThreshold,
    StartStep,  // of the alignment step `step`
    StepStatus, // of the alignment step `step`
    StatusText, // the text of the alignment step polled last
    Register,   // the status register that flags a failed alignment with step `step`'s failure bits
    SetSync,
    Sync,
};

// One command the instrument knows.
struct DialectCommand {
    enum class Match {
        Exact,  // the command is `prefix`
        Header, // the command's header (up to its first blank) is `prefix`, whatever follows
        Value,  // the command is `prefix`, an argument, then `suffix`
    };
    Match match;
    std::string prefix;
    Operation operation;
    int step = 0;
    std::string suffix;
};

// One stage of the alignment and how it reports.
struct DialectStep {
    double durationSec = 0; // virtual time it takes
    std::string idle;       // its status before it was ever started
    std::string running;    // neither success nor failure
    std::string success;
    std::string failure; // empty: it reports a failure by success and a failing check
    bool centresDelay = false;
    std::string passedText; // the status text after it succeeded
    std::string failedText; // after it failed
    int failedBits = 0;     // the register's value after it failed
};

struct InstrumentDialect {
    std::string name;     // "QX318"
    std::string identity; // the identification reply
    double heartbeatSec = 0.1;
    bool delayFromZero = false; // the delay runs over one bit period from 0, not around 0
    DelayUnit delayUnit = DelayUnit::Seconds;
    RateUnit rateUnit = RateUnit::Hertz;
    std::string gateOpen = "1";
    std::string gateClosed = "0";
    std::string autoThresholdOn = "1";
    std::string autoThresholdOff = "0";
    std::vector<DialectCommand> commands; // the first that matches a command is taken
    std::vector<DialectStep> steps;
    // Headers of the gate's own commands: any other says that the gate's result was taken.
    std::set<std::string> gateHeaders;

    struct Found {
        Operation operation;
        int step;
        std::string argument; // of a Value command
    };
    // The operation `command` asks for; none for a command the instrument does not know.
    std::optional<Found> find(const std::string& command) const;
};

// The QX models as they are built in.
InstrumentDialect builtInDialect(SimulatedModel model);
// An instrument that answers the commands of a description.
InstrumentDialect describedDialect(const ModelDescription& description);

// A command's header: the text up to its first blank.
std::string commandHeader(const std::string& command);
