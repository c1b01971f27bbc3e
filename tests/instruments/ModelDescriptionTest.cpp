// SPDX-License-Identifier: MIT
// A tester's description: the shipped files read as their testers work, and every way a description
// could make a driver send, wait for or compare something it cannot is refused at its line.
#include "ModelDescription.h"

#include "TextFile.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Joins the examples folder the build defines as QUINDLE_EXAMPLES_DIR with models/ and the file
// name, so each test reads a description as it ships.
std::string example(const std::string& name) {
    return std::string(QUINDLE_EXAMPLES_DIR) + "/models/" + name;
}

// Reads each shipped file through readModelDescription and checks fields that differ between
// models, so a parser that drops or mixes up a key shows in at least one of them.
TEST(ModelDescriptionTest, ShippedDescriptionsReadAsTheirTestersWork) {
    const ModelDescription qx316 = readModelDescription(example("qx316.toml"));
    // sync and gate.bitsQuery are tested as false, meaning this file gives no value for them;
    // tarn's sync further down is read through ->.
    EXPECT_FALSE(qx316.sync);
    EXPECT_FALSE(qx316.gate.bitsQuery);
    // at() instead of [] makes a file with fewer steps than expected fail the test with an
    // exception rather than read past the steps.
    EXPECT_EQ(qx316.alignment.steps.at(1).poll.periodSec, 5.0);
    EXPECT_EQ(qx316.alignment.steps.at(1).check->bitClear, 1024);
    EXPECT_FALSE(qx316.alignment.threshold);

    const ModelDescription qx460 = readModelDescription(example("qx460.toml"));
    EXPECT_EQ(qx460.delay.range, DelayRange::FromZero);
    EXPECT_EQ(qx460.heartbeatSec, 0.02);
    EXPECT_EQ(qx460.backToBackUpperIndex, 2);
    EXPECT_EQ(qx460.alignment.steps.at(0).failure, std::vector<std::string>{"CS_FAILED"});
    EXPECT_FALSE(qx460.alignment.autoThreshold);

    const ModelDescription qx318 = readModelDescription(example("qx318.toml"));
    // The file writes the timeout in seconds (timeout = 5.0, as the limits test below edits it)
    // and reading gives milliseconds: 5.0 s becomes 5000.
    EXPECT_EQ(qx318.timeoutMs, 5000);
    // tries = 61 in the file, the same text the hostile rows and the limits test replace.
    EXPECT_EQ(qx318.alignment.steps.at(0).poll.tries, 61);
    EXPECT_EQ(qx318.alignment.steps.at(1).settleSec, 0.0);
    // The rule is a prefix and a model substring: this reply starts with the vendor text and
    // carries QX773, while the next one names QX774 and is refused.
    EXPECT_TRUE(identifiesDescribed(qx318, "CORVANE TECHNOLOGIES,QX773,1,2"));
    EXPECT_FALSE(identifiesDescribed(qx318, "CORVANE TECHNOLOGIES,QX774,1,2"));
    // The prefix comparison is case-sensitive: the same reply in mixed case does not match.
    EXPECT_FALSE(identifiesDescribed(qx318, "Corvane Technologies,QX773,1,2"));

    const ModelDescription tarn = readModelDescription(example("tarn-e40.toml"));
    // tarn-e40.toml exercises the other units and number style, and the helpers below convert with
    // them.
    EXPECT_EQ(tarn.numbers, NumberStyle::Exponent);
    EXPECT_EQ(tarn.timeoutMs, 3000);
    EXPECT_EQ(tarn.eye.rateUnit, RateUnit::Gigahertz);
    EXPECT_EQ(tarn.delay.unit, DelayUnit::Picoseconds);
    EXPECT_EQ(tarn.identification.query, "ID?");
    EXPECT_EQ(tarn.sync->tolerance, 1e-15);
    // 25e-12 s in picoseconds is 25, 25 ns in seconds is 25e-9, and 10.3125 GHz is 10.3125e9 Hz;
    // EXPECT_EQ on doubles requires each conversion to land on exactly these values.
    EXPECT_EQ(delayToUnit(25e-12, tarn.delay.unit), 25);
    EXPECT_EQ(delayFromUnit(25, DelayUnit::Nanoseconds), 25e-9);
    EXPECT_EQ(rateInHertz(10.3125, tarn.eye.rateUnit), 10.3125e9);
}

// Without an expected line, the wording for people is built from the identification texts: the
// accepted prefixes joined by or, then the required substring.
TEST(ModelDescriptionTest, IdentificationRuleInWordsComesFromItsTextsWhenNotGiven) {
    std::string text = readRegularFile(example("qx318.toml"));
    // Erases from the expected key up to, but not including, the [delay] header, so the next table
    // still starts where it did.
    text.erase(text.find("expected ="), text.find("[delay]") - text.find("expected ="));
    EXPECT_EQ(
        parseModelDescription(text, "x.toml").identification.expected,
        R"(an identification that starts "KESTREL-DYNAMIX" or "CORVANE TECHNOLOGIES" and contains "QX773")");
}

// One edit to qx318.toml that must make the parse fail, together with the line and reason the
// failure must give.
struct Hostile {
    const char* what;
    std::string find;    // in qx318.toml
    std::string replace; // what it becomes
    // The line the DescriptionError must name; 0 for faults of the whole file, such as a missing
    // table or a file over the size limit.
    int line;
    const char* reason; // a fragment of it
};

// Google Test prints parameters through this in failure output; printing only what keeps rows such
// as the 64 KiB file out of the log.
void PrintTo(const Hostile& h, std::ostream* out) {
    *out << h.what;
}

class HostileDescription : public testing::TestWithParam<Hostile> {};

TEST_P(HostileDescription, IsRefusedAtItsLine) {
    const Hostile& h = GetParam();
    std::string text = readRegularFile(example("qx318.toml"));
    // Only the first occurrence is replaced, so a find text that also appears earlier would edit
    // that earlier line instead.
    const size_t at = text.find(h.find);
    // Stops the row when the shipped file no longer holds the find text, so a change to qx318.toml
    // shows here and not as a refusal for some other reason.
    ASSERT_NE(at, std::string::npos) << h.find;
    text.replace(at, h.find.size(), h.replace);
    // A parse that returns is itself the failure; any exception other than DescriptionError
    // escapes the catch and Google Test reports it.
    try {
        parseModelDescription(text, "m.toml");
        FAIL() << "accepted: " << h.what;
    } catch (const DescriptionError& e) {
        EXPECT_EQ(e.line(), h.line) << e.what();
        EXPECT_NE(e.reason().find(h.reason), std::string::npos) << e.what();
        // rfind at position 0 is a starts-with test: the message must begin with the file name
        // given to the parser, followed by a colon.
        EXPECT_EQ(std::string(e.what()).rfind("m.toml:", 0), 0u) << e.what();
    }
}

// With the longest number a command can carry (22 bytes), 129 bytes.
const std::string kLong(107, 'A');

// Rows take values just past the limits that ValuesAtTheirLimitsAreTaken accepts: 1001 tries
// against 1000, a 199-byte reply against 198, and 33 name characters against 32. The poll without
// end gives 721 tries × 5.0 s = 3605 s, over 3600 s. Names are Row plus the index, because the
// what texts hold spaces that Google Test does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    ModelDescriptionTest, HostileDescription,
    testing::Values(
        Hostile{"syntax", "name = \"QX318\"", "name = \"QX318", 4, ""},
        Hostile{"unknown key", "[delta]\nquery", "[delta]\nqueyr", 31, "unknown key 'queyr' in [delta]"},
        Hostile{"unknown table", "[sync]", "[synch]", 73, "unknown key 'synch'"},
        Hostile{"missing operation", "stop = \"SENSE1:GATE:STATE OFF\"\n", "", 33,
                "missing 'stop' in [gate]"},
        Hostile{"missing table", "[delta]\nquery = \"FETCH:SENSE1:ERATIO:DELTA?\"", "", 0,
                "missing the table [delta]"},
        Hostile{"placeholder elsewhere", "DELAY {delay}", "DELAY {ber}", 17, "does not take"},
        Hostile{"unknown placeholder", "THR {ber}\"\nauto", "THR {bre}\"\nauto", 47, "no placeholder"},
        Hostile{"unbalanced", "THR {ber}\"\nauto", "THR {ber\"\nauto", 47, "without its '}'"},
        Hostile{"message placeholder", "Failed {model} Clk", "Failed {ber} Clk", 60, "does not take"},
        Hostile{"placeholder left out", "ERR {errors}", "ERR 100", 36, "must name {errors}"},
        Hostile{"huge tries", "tries = 61", "tries = 1001", 57, "from 1 to 1000"},
        Hostile{"poll without end", "tries = 25\nperiod = 5.0", "tries = 721\nperiod = 5.0", 67, "3600 s"},
        Hostile{"gate poll too fast", "period = 1.0             # s between", "period = 0.01 #", 40, "0.05"},
        Hostile{"settle for ever", "settle = 0.5", "settle = 61", 21, "from 0 to 60 s"},
        Hostile{"heartbeat", "heartbeat = 0.1", "heartbeat = 0", 5, "from 0.001 to 10 s"},
        Hostile{"tolerance", "tolerance = 1.0", "tolerance = 0.0", 20, "above 0"},
        Hostile{"control char", "closed = \"0\"", "closed = \"0\\r\"", 39, "control character"},
        Hostile{"long reply", "success = [\"0\"]", "success = [\"" + std::string(199, '0') + "\"]", 59,
                "198"},
        Hostile{"long command", "INPUT1:DELAY {delay}", kLong + "{delay}", 17, "at most 128"},
        Hostile{"long message", "Failed {model} Zero", std::string(163, 'F') + " {model} Zero", 70,
                "at most 200"},
        Hostile{"long name", "name = \"QX318\"", "name = \"" + std::string(33, 'Q') + "\"", 4, "at most 32"},
        Hostile{"wrong type", "tries = 61", "tries = 61.0", 57, "must be a whole number, not a number"},
        Hostile{"bad unit", "unit = \"s\"", "unit = \"ms\"", 19, R"("s", "ns" or "ps")"},
        Hostile{"check both", "starts-with = \"clock", "bit-clear = 4, starts-with = \"clock", 61,
                "not both"},
        Hostile{"auto half", "auto-threshold-query = \"SENSE1:VOLT:ZOTH:AUTO?\"\n", "", 48, "as well"},
        Hostile{"huge file", "[sync]", "# " + std::string(65536, '#') + "\n[sync]", 0, "at most 65536"}),
    [](const testing::TestParamInfo<Hostile>& row) { return "Row" + std::to_string(row.index); });

// Every limit holds its own value: a description exactly at it is read.
TEST(ModelDescriptionTest, ValuesAtTheirLimitsAreTaken) {
    // Read once; each edit below starts from a fresh copy, so edits never combine.
    const std::string qx318 = readRegularFile(example("qx318.toml"));
    // Each pair puts one value exactly on its limit: 1000 tries at 3.6 s is 3600 s of polling, 60
    // tries at 60 s is 3600 s too, and 106 bytes plus a 22-byte number makes a 128-byte command.
    // The padding line adds one '#', 65536 − size − 2 more and a newline, so the file grows to
    // exactly 65536 bytes.
    const std::pair<std::string, std::string> edits[] = {
        {"tries = 61\nperiod = 1.0", "tries = 1000\nperiod = 3.6"}, // 3600 s of polls
        {"tries = 25\nperiod = 5.0", "tries = 60\nperiod = 60"},
        {"success = [\"0\"]", "success = [\"" + std::string(198, '0') + "\"]"},
        {"INPUT1:DELAY {delay}", std::string(106, 'A') + "{delay}"},
        {"name = \"QX318\"", "name = \"" + std::string(32, 'Q') + "\""},
        {"Failed {model} Zero", std::string(162, 'F') + " {model} Zero"}, // a 200-byte message
        {"heartbeat = 0.1", "heartbeat = 10"},
        {"timeout = 5.0", "timeout = 60"},
        {"settle = 0.5", "settle = 60"},
        {"tolerance = 1.0", "tolerance = 1000"},
        {"period = 1.0             # s between", "period = 0.05 #"},
        {"tolerance = 1e-12", "tolerance = 1"},
        {"[sync]", "#" + std::string(65536 - qx318.size() - 2, '#') + "\n[sync]"}, // 64 KiB
    };
    for (const auto& [find, replace] : edits) {
        std::string text = qx318;
        text.replace(text.find(find), find.size(), replace);
        // Only the first 40 bytes of the replacement name the failing edit, which keeps the 64 KiB
        // padding out of the output.
        EXPECT_NO_THROW(parseModelDescription(text, "m.toml")) << replace.substr(0, 40);
    }
}

// expandTemplate fills a command's placeholders from TemplateValues and writes the numbers in the
// given NumberStyle.
TEST(ModelDescriptionTest, TemplatesWriteNumbersInTheDescriptionsStyle) {
    const struct {
        Template command;
        // Three values in the order delay, ber, errors, as the cases fill them; a value left empty
        // expands to nothing, as the THR case ending in a bare comma shows.
        TemplateValues values;
        // General gives the shortest form, plain or with an exponent (0.00125, 2.5E-11). Exponent
        // always gives six decimals and a signed exponent of at least two digits, three for -100.
        // errors is written as a whole number in either style.
        NumberStyle style;
        std::string expected;
    } cases[] = {
        {"DLY {delay}", {25e-12, {}, {}}, NumberStyle::General, "DLY 2.5E-11"},
        {"DLY {delay}", {0.00125, {}, {}}, NumberStyle::General, "DLY 0.00125"},
        {"DLY {delay}", {25e-12, {}, {}}, NumberStyle::Exponent, "DLY 2.500000E-11"},
        {"DLY {delay}", {25, {}, {}}, NumberStyle::Exponent, "DLY 2.500000E+01"},
        {"DLY {delay}", {-1e-100, {}, {}}, NumberStyle::Exponent, "DLY -1.000000E-100"},
        {"THR {ber},{delay}", {{}, 1e-6, {}}, NumberStyle::Exponent, "THR 1.000000E-06,"},
        {"ERR {errors}", {{}, {}, 100}, NumberStyle::Exponent, "ERR 100"},
    };
    // The Template after << names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(expandTemplate(c.command, c.values, c.style), c.expected) << c.command;
    // expandMessage replaces every {model}, not only the first.
    EXPECT_EQ(expandMessage("Failed {model} Align {model}", "E40"), "Failed E40 Align E40");
}

} // namespace
