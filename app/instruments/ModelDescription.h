// SPDX-License-Identifier: MIT
// A tester described rather than programmed: everything a driver of the QX kind needs to know of one
// model (its commands, the replies it waits for, its timings and its few rules), read from a TOML file.
// DescribedBERT drives a tester by it; the simulated bench answers as one.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A description that cannot be used: where and why. what() is "FILE:LINE: REASON" (no line when the
// reason is the whole file's).
class DescriptionError : public std::runtime_error {
public:
    DescriptionError(std::string file, int line, std::string reason);
    const std::string& file() const { return m_file; }
    int line() const { return m_line; } // 0 when the reason is not on one line
    const std::string& reason() const { return m_reason; }

private:
    std::string m_file;
    int m_line;
    std::string m_reason;
};

// How a number is written into a command.
enum class NumberStyle {
    General,  // up to 15 significant digits, exponent form for small and large magnitudes: "1E-06"
    Exponent, // always d.ddddddE±XX: "1.000000E-06"
};

// The units a tester speaks its delays and its data rate in. A delay is set, read back and reported
// (the eye width) in the delay unit; the data rate is answered in the rate unit.
enum class DelayUnit { Seconds, Nanoseconds, Picoseconds };
enum class RateUnit { Hertz, Megahertz, Gigahertz };

// Where the data input delay runs.
enum class DelayRange {
    Centred,  // from minus to plus half a bit period
    FromZero, // from zero over one bit period
};

// A command with placeholders, as written in the file. Placeholders are {delay} (in the delay unit),
// {ber}, {errors} (a whole number) and, in messages only, {model}; each template takes only those its
// place allows.
using Template = std::string;

// One query that ends a wait: asked up to `tries` times, `periodSec` after each reply that is neither
// a success nor a failure.
struct Poll {
    std::string query;
    int tries = 1;
    double periodSec = 0;
};

// One stage of an alignment: start it, let it settle, then poll it until it says it succeeded or
// failed. A success reply is checked further when a check is given.
struct AlignmentStep {
    std::string start;     // the command that starts the stage
    Template startFailure; // message when it cannot be sent; may name {model}
    double settleSec = 0;  // wait after starting, before the first poll
    Poll poll;
    std::vector<std::string> success; // replies that end the stage (then checked, if a check is given)
    std::vector<std::string> failure; // replies that end it as failed
    Template failed;                  // message when it did not succeed; may name {model}

    // After a success reply: wait `settleSec`, ask `query`, and take the stage as succeeded when the
    // reply starts with `startsWith` or, when `bitClear` is given, has that bit (a mask) clear.
    struct Check {
        double settleSec = 0;
        std::string query;
        std::optional<std::string> startsWith;
        std::optional<int> bitClear;
    };
    std::optional<Check> check;
};

struct ModelDescription {
    std::string file; // the file it was read from, as given
    std::string name; // the model as messages name it: "QX318"

    // Identification: the reply to `query` starts with one of `startsWith` (exactly, case-sensitive)
    // and contains each of `contains`.
    struct Identification {
        std::string query = "*IDN?";
        std::vector<std::string> startsWith;
        std::vector<std::string> contains;
        std::string expected; // the rule in words, for a refusal: "an identification that starts ..."
    } identification;

    double heartbeatSec = 0.1; // the delta BER's refresh period
    int timeoutMs = 5000;      // the I/O time-out of every exchange
    NumberStyle numbers = NumberStyle::General;
    int backToBackUpperIndex = 1; // the upper limit's default position back to back

    struct Delay {
        Template set;      // "INPUT1:DELAY {delay}"
        std::string query; // answers the delay set, in the delay unit
        DelayUnit unit = DelayUnit::Seconds;
        double tolerancePS = 1; // how far the read-back may be from the delay set
        double settleSec = 0.5; // wait after setting it, before reading it back
        DelayRange range = DelayRange::Centred;
    } delay;

    struct Eye {
        std::string frequencyQuery; // the data rate
        RateUnit rateUnit = RateUnit::Hertz;
        std::string widthQuery;  // the eye width the alignment found, in the delay unit
        std::string centreQuery; // the delay the alignment left at the eye centre, in the delay unit
    } eye;

    std::string deltaQuery; // the delta BER, a plain ratio

    struct Gate {
        std::string single;       // single gating ("SENSE1:GATE:MODE SINGLE"); empty: not sent
        std::string byError;      // gating ended by errors ("SENSE1:GATE:MANNER ERR"); empty: not sent
        Template errorCount;      // "SENSE1:GATE:PERIOD:ERR {errors}"
        std::string start;        // opens the gate
        std::string stateQuery;   // the gate's state
        std::string closed;       // the state reply that means the gate has closed
        double pollPeriodSec = 1; // between state polls; the polls last the setup's accumulation time
        std::string stop;         // stops an open gate
        std::string totalsQuery;  // the accumulated BER
        // The bits compared; none for a tester that has no bit count: a gate that runs out of time then
        // gives no reading, a total of 0 is a reading of 0, and counts are not read while it counts.
        std::optional<std::string> bitsQuery;
    } gate;

    struct Alignment {
        Template syncOn;                   // "SENSE1:SYNC ON"
        std::optional<Template> threshold; // sets the eye search's BER: "SENSE1:EYE:THR {ber}"
        // Puts the 0/1 threshold into auto mode; the query then answering `autoThresholdRefused` means the
        // tester would not.
        std::optional<std::string> autoThreshold;
        std::string autoThresholdQuery;
        std::string autoThresholdRefused = "0";
        std::vector<AlignmentStep> steps;
    } alignment;

    // The sync threshold; none for a tester without one (setting it succeeds, it reads as 0).
    struct Sync {
        Template set;      // "SENSE1:SYNC:THR {ber}"
        std::string query; // answers it
        double settleSec = 0.2;
        double tolerance = 1e-12; // how far the read-back may be
    };
    std::optional<Sync> sync;
};

// Reads a description. Unknown keys, a missing operation, a template with a placeholder its place does
// not take, a count or time out of its range, a text longer than a command or a reply can be: each
// throws DescriptionError naming the file and line.
ModelDescription readModelDescription(const std::string& path);
// The same, with the file's text as it was read into `text`: what tells a file read again unchanged.
ModelDescription readModelDescription(const std::string& path, std::string& text);
// The same from text already read; `file` names it in errors.
ModelDescription parseModelDescription(const std::string& text, const std::string& file);

// `command` with its placeholders replaced by the values given, in the description's number style.
// Placeholders not given are left out: the parser made sure a template names only those its place takes.
struct TemplateValues {
    std::optional<double> delay;
    std::optional<double> ber;
    std::optional<int> errors;
};
std::string expandTemplate(const Template& command, const TemplateValues& values, NumberStyle style);
// A message template with {model} replaced by the model's name.
std::string expandMessage(const Template& message, const std::string& model);

// Seconds of a delay in the description's unit and back; hertz of a rate reply.
double delayToUnit(double seconds, DelayUnit unit);
double delayFromUnit(double value, DelayUnit unit);
double rateInHertz(double value, RateUnit unit);
// One delay unit in ps (1e12, 1e3 or 1): a delay in the unit times this is in ps, ps divided by it in
// the unit.
double psPerDelayUnit(DelayUnit unit);

// Whether `idn` identifies a tester of this description.
bool identifiesDescribed(const ModelDescription& d, const std::string& idn);
