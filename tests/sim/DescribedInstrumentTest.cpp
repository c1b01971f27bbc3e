// SPDX-License-Identifier: MIT
// Instruments that answer a model description: the QX models' descriptions answer as the built-in models
// do, and a tester of another kind answers in its own commands, replies and units.
#include "BenchConfig.h"
#include "ModelDescription.h"
#include "NumberFormat.h"
#include "SimulatedBench.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Ends in a slash so that file names can be appended directly.
const std::string kModels = std::string(QUINDLE_EXAMPLES_DIR) + "/models/";

// One parameter set: a description file, the built-in model it should match, and fault words
// appended to both instruments' bench lines.
struct Twin {
    const char* file;
    const char* builtIn;
    const char* faults;
};

// GoogleTest uses this to name a parameter in its messages. The built-in name is left out because
// the file already identifies the model.
void PrintTo(const Twin& t, std::ostream* out) {
    *out << t.file << ' ' << t.faults;
}

class DescribedTwin : public testing::TestWithParam<Twin> {};

// The same command stream, written from the description, to the described instrument at 18 and the
// built-in one at 19 with the same seed: every reply but the identification and the one taken while a
// step runs (whose wording a description does not give) is the same.
TEST_P(DescribedTwin, AnswersAsTheBuiltInModel) {
    const ModelDescription d = readModelDescription(kModels + GetParam().file);
    SimulatedBench bench;
    // The spaces on either side let the fault words follow "seed=5" directly. Empty faults leave
    // only a trailing space.
    const std::string settings = std::string(" rate=2.5e9 rj=3 dj=30 seed=5 ") + GetParam().faults;
    placeBenchText(bench, "18 described:" + kModels + GetParam().file + settings + "\n19 " +
                              GetParam().builtIn + settings);
    SimulatedInstrument& described = *bench.instrumentAt(18);
    SimulatedInstrument& builtIn = *bench.instrumentAt(19);
    // An absent reply becomes an empty string, so the identification check fails and prints that
    // empty text.
    const std::string identity = described.handle(d.identification.query).value_or("");
    EXPECT_TRUE(identifiesDescribed(d, identity)) << identity;
    EXPECT_EQ(described.heartbeatSec(), builtIn.heartbeatSec());

    // Both replies must be equal, including both being absent. The described reply is returned, or
    // an empty string if there is none.
    const auto ask = [&](const std::string& command) {
        const std::optional<std::string> a = described.handle(command), b = builtIn.handle(command);
        EXPECT_EQ(a, b) << command;
        return a.value_or("");
    };
    // The template is filled with the values and the description's number format, then sent to
    // both instruments through ask so the replies are compared.
    const auto write = [&](const std::string& t, TemplateValues v) { ask(expandTemplate(t, v, d.numbers)); };
    if (d.sync) {
        write(d.sync->set, {std::nullopt, 1e-6, std::nullopt});
        ask(d.sync->query);
    }
    if (d.alignment.threshold)
        write(*d.alignment.threshold, {std::nullopt, 1e-9, std::nullopt});
    if (d.alignment.autoThreshold) {
        ask(d.alignment.autoThresholdQuery);
        ask(*d.alignment.autoThreshold);
        ask(d.alignment.autoThresholdQuery);
    }
    for (const AlignmentStep& step : d.alignment.steps) {
        ask(step.start);
        bench.clock().advance(1);
        // One second in, the step is still running. This reply is not compared, but the built-in
        // instrument is polled too so that both see the same command stream.
        const std::string running = *described.handle(step.poll.query);
        builtIn.handle(step.poll.query);
        for (const auto* replies : {&step.success, &step.failure})
            EXPECT_EQ(std::count(replies->begin(), replies->end(), running.substr(0, running.size() - 1)), 0);
        // Five seconds after the start, the step is expected to have finished on both instruments.
        bench.clock().advance(4);
        ask(step.poll.query);
        if (step.check)
            ask(step.check->query);
    }
    ask(d.eye.centreQuery);
    ask(d.eye.widthQuery);
    ask(d.eye.frequencyQuery);
    const double edgePS = described.eye().parameters().eyeCenterPS - 170; // a BER near 1e-7
    // The delay is given in picoseconds, scaled to seconds, then converted to the description's
    // unit.
    write(d.delay.set, {delayToUnit(edgePS * 1e-12, d.delay.unit), std::nullopt, std::nullopt});
    ask(d.delay.query);
    for (int i = 0; i < 3; ++i)
        ask(d.deltaQuery);
    for (const std::string* gating : {&d.gate.single, &d.gate.byError})
        if (!gating->empty())
            ask(*gating);
    write(d.gate.errorCount, {std::nullopt, std::nullopt, 10});
    ask(d.gate.start);
    // Polls at most 20 times, advancing by the description's poll period between polls, until the
    // state reply equals the closed wording.
    for (int poll = 0; poll < 20 && ask(d.gate.stateQuery) != d.gate.closed + "\n"; ++poll)
        bench.clock().advance(d.gate.pollPeriodSec);
    ask(d.gate.totalsQuery);
    if (d.gate.bitsQuery)
        ask(*d.gate.bitsQuery);
    ask(d.gate.stop);
    // The delays must still agree after the gate run.
    EXPECT_EQ(described.delayPS(), builtIn.delayPS());
}

// Each model runs once without faults and once with a failing alignment. The QX316 case also adds
// a delay offset.
INSTANTIATE_TEST_SUITE_P(
    ShippedDescriptions, DescribedTwin,
    testing::Values(Twin{"qx318.toml", "QX318", ""}, Twin{"qx318.toml", "QX318", "alignfail"},
                    Twin{"qx460.toml", "QX460", ""}, Twin{"qx460.toml", "QX460", "alignfail"},
                    Twin{"qx316.toml", "QX316", ""}, Twin{"qx316.toml", "QX316", "alignfail delayoffset=3"}));

// A missing reply becomes "none". Only the text before the first newline is parsed.
double value(SimulatedInstrument& instrument, const std::string& query) {
    const std::string reply = instrument.handle(query).value_or("none");
    return parseNumber(reply.substr(0, reply.find('\n')));
}

// The E40's bench file, its description beside it: it searches the eye in one step, reports in
// picoseconds and gigahertz, takes its numbers in exponent form and calls a closed gate DONE.
TEST(DescribedInstrument, TheE40AlignsGatesAndAnswersInItsUnits) {
    SimulatedBench bench;
    placeBenchFile(bench, kModels + "tarn-bench.txt");
    // The relative description path is resolved against the models directory. Instrument 21 gets a
    // failing alignment.
    placeBenchText(bench, "21 described:tarn-e40.toml alignfail", kModels);
    SimulatedInstrument& e40 = *bench.instrumentAt(20);
    EXPECT_EQ(e40.heartbeatSec(), 0.05);
    EXPECT_EQ(*e40.handle("ID?"), "TARNWICK INSTRUMENTS E40,SN0001,FW1.0\n");
    EXPECT_DOUBLE_EQ(value(e40, "CLK:RATE?"), 10.3125);
    // One unit interval at 10.3125 GHz is about 96.97 ps, so the expected centre is about 49.48
    // ps.
    const double ui = 1e12 / 10.3125e9;
    EXPECT_DOUBLE_EQ(e40.eye().parameters().eyeCenterPS, ui / 2 + 1); // its delay runs from zero

    // Delays are clamped to the range from zero to one unit interval. 20 ps stays 20, 500 ps
    // becomes about 96.97, and -10 ps becomes 0.
    for (auto [set, expected] :
         {std::pair{"2.000000E+01", 20.0}, {"5.000000E+02", ui}, {"-1.000000E+01", 0.0}}) {
        e40.handle(std::string("DLY:PS ") + set);
        EXPECT_NEAR(value(e40, "DLY:PS?"), expected, 1e-6) << set;
    }
    for (const char* command : {"EYE:TARGET 1.000000E-09", "EYE:FIND"})
        e40.handle(command);
    // At 3.4 s the search still reports "1". By 3.6 s it reports FOUND and has moved the delay to
    // the centre.
    bench.clock().advance(3.4);
    EXPECT_EQ(*e40.handle("EYE:FIND?"), "1\n");
    bench.clock().advance(0.2);
    EXPECT_EQ(*e40.handle("EYE:FIND?"), "FOUND\n");
    EXPECT_NEAR(value(e40, "DLY:PS?"), ui / 2 + 1, 1e-6);
    EXPECT_NEAR(value(e40, "EYE:WID?"), e40.eye().eyeWidthAt(1e-9), 1e-6);

    // 14 ps is about 35 ps left of the centre, so errors accumulate. The gate closes after ten
    // errors.
    for (const char* command : {"DLY:PS 1.400000E+01", "ACC:ERRS 1.000000E+01", "ACC:RUN"})
        e40.handle(command);
    EXPECT_EQ(*e40.handle("ACC:STAT?"), "1\n");
    // This loop has no poll limit. It advances half a second between polls.
    while (*e40.handle("ACC:STAT?") != "DONE\n")
        bench.clock().advance(0.5);
    // The error ratio times the bit count recovers the ten counted errors.
    EXPECT_NEAR(value(e40, "ACC:RATIO?") * value(e40, "ACC:BITS?"), 10, 1e-6);
    EXPECT_GT(value(e40, "ERR:LIVE?"), 0);

    SimulatedInstrument& failing = *bench.instrumentAt(21);
    failing.handle("EYE:FIND");
    bench.clock().advance(4);
    EXPECT_EQ(*failing.handle("EYE:FIND?"), "LOST\n");
}

TEST(DescribedInstrument, ADescriptionThatCannotBeReadIsAMistakeOfItsLine) {
    SimulatedBench bench;
    const auto error = [](auto read) {
        try {
            read();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(error([&] { placeBenchText(bench, "\n7 described:absent.toml", kModels); }),
              "bench line 2: " + error([] { readModelDescription(kModels + "absent.toml"); }));
    EXPECT_EQ(error([&] { placeBenchText(bench, "7 described:"); }),
              "bench line 1: described: needs the path of a model description");
}

} // namespace
