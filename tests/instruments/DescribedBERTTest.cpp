// SPDX-License-Identifier: MIT
// Described drivers: the QX models' descriptions drive a simulated tester as the built-in drivers do.
#include "DescribedBERT.h"

#include "BenchConfig.h"
#include "DriverFixture.h"
#include "InstrumentSilent.h"
#include "TempDir.h"

#include <iomanip>
#include <sstream>

namespace {

const std::string kModels = QUINDLE_EXAMPLES_DIR "/models/";

// A result as a transcript shows it: numbers to the last digit, lists joined by '|'.
template <typename T> std::string shown(const T& value) {
    std::ostringstream out;
    if constexpr (requires { value.begin(); })
        for (const auto& item : value)
            out << item << '|';
    else
        out << std::boolalpha << std::setprecision(17) << value;
    return out.str();
}
std::string shown(const EyeMeasurements& e) {
    return shown(e.valid) + " " + shown(e.Frequency.value_or(-1)) + " " + shown(e.minDelayPS.value_or(-1)) +
           ".." + shown(e.maxDelayPS.value_or(-1)) + " " + shown(e.EyeWidth.value_or(-1)) + " " +
           shown(e.EyeCenter.value_or(-1));
}

// A simulated tester that notes what a driver does to it, in order: bus calls, sleeps and messages.
class Transcript : public SimulatedBench, public Sleeper, public Messenger {
public:
    std::vector<std::string> lines;

    ViStatus viWrite(ViSession s, const ViByte* b, ViUInt32 n, ViUInt32* w) override {
        return note("write " + std::string(reinterpret_cast<const char*>(b), n),
                    SimulatedBench::viWrite(s, b, n, w));
    }
    ViStatus viRead(ViSession s, ViByte* b, ViUInt32 n, ViUInt32* r) override {
        const ViStatus status = SimulatedBench::viRead(s, b, n, r);
        return note("read " + std::string(reinterpret_cast<const char*>(b), *r), status);
    }
    ViStatus viClear(ViSession s) override { return note("clear", SimulatedBench::viClear(s)); }
    void sleepMs(int ms) override {
        lines.push_back("sleep " + shown(ms));
        sleeper().sleepMs(ms);
    }
    void showMessage(const std::string& text, const std::string& title, Severity) override {
        lines.push_back("message " + text + " [" + title + "]");
    }
    ViStatus note(const std::string& call, ViStatus status) {
        lines.push_back(call + " -> " + shown(status));
        return status;
    }
};

// The transcript, results and exceptions included, of a whole run's operations on the bench line `bench`.
std::vector<std::string> runOf(const InstrumentModel& model, const std::string& bench) {
    Transcript t;
    placeBenchText(t, bench);
    MeasurementRecord record;
    ConnectionState connection;
    connection.bertConnectionType = "test";
    connection.gpibAddress = 17;
    record.setup.errorsPerPoint = 10;
    record.setup.maxAccumTimeSec = 4;
    std::unique_ptr<IBERT> bert = model.makeDriver({record, connection, t, t, t}, model);
    t.lines.push_back(connection.bertConnectionType + " " + shown(connection.heartbeatSec) + " " +
                      bert->identity().identification);
    const auto step = [&](const std::string& what, auto operation) {
        try {
            t.lines.push_back(what + " = " + shown(operation()));
        } catch (const std::exception& e) {
            t.lines.push_back(what + " threw " + faultDescription(e));
            if (dynamic_cast<const InstrumentSilent*>(&e) != nullptr)
                t.lines.push_back("cleared " + shown(bert->clearInstrument()));
        }
    };
    step("sync", [&] { return bert->getSyncThreshold(); });
    step("set sync", [&] { return bert->setSyncThreshold(1e-6); });
    step("align", [&] { return bert->doAutoAlign(1e-3); });
    step("eye", [&] { return bert->getEyeMeasurements(); });
    step("gating", [&] { return bert->setupGatingByError(); });
    for (const bool early : {false, true}) {
        bert->retryTimeOuts(early);
        if (early)
            bert->decideAccumulationsEarly([](const AccumulationCounts& c) { return c.bits >= 1e10; });
        for (const double delay : {-45.0, -20.0, 0.0, 20.0, 45.0}) {
            step("delta", [&] { return bert->getDeltaBER(delay); });
            step("accumulated", [&] { return bert->getAccumulatedBER(); });
            if (const auto decided = bert->lastEarlyDecision())
                t.lines.push_back("decided " + shown(decided->errors) + "/" + shown(decided->bits));
        }
    }
    return t.lines;
}

class DescribedEquivalence : public testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(DescribedEquivalence, ShippedDescriptionDrivesTheTesterAsTheBuiltInDriverDoes) {
    const auto& [model, faults] = GetParam();
    const std::string bench = "17 " + model + " " + faults;
    const std::vector<std::string> builtIn = runOf(*findGpibModel(model), bench);
    EXPECT_EQ(runOf(describedModel(kModels + "qx" + model.substr(2) + ".toml"), bench), builtIn);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, DescribedEquivalence,
    testing::Combine(testing::Values("QX318", "QX460", "QX316"),
                     testing::Values("", "noanswer", "noanswer after=30", "writefail", "writefail after=30",
                                     "garbage", "garbage after=30", "empty", "empty after=30", "alignnever",
                                     "alignfail", "gatenever", "delayoffset=3", "idn=\"ACME,BERT 9\"",
                                     "silentfor=20 silentafter=30")));

using DescribedBERTTest = DriverFixture;

// Its own identification query and time-out; numbers in exponent form, delays in ps, a rate in GHz,
// one kind of gate polled twice a second and an alignment of one stage.
TEST_F(DescribedBERTTest, TarnwickTesterHearsItsOwnCommands) {
    const InstrumentModel& e40 = describedModel(kModels + "tarn-e40.toml");
    visa.answer("ID?", {"TARNWICK INSTRUMENTS E40,SN7"});
    const std::unique_ptr<IBERT> bert = e40.makeDriver(context, e40);
    EXPECT_EQ(shown(visa.calls), "openRM|open GPIB0::17::INSTR 0 0|attr 3FFF001A=3000|write ID?|read|");
    visa.calls.clear();
    visa.answer("ACC:STAT?", {"DONE", "RUNNING"});
    visa.answer("EYE:FIND?", {"SEARCHING", "FOUND"});
    visa.answer("DLY:PS?", {"25.4", "25.6"});
    visa.answer("ERR:LIVE?", {"1E-9"});
    visa.answer("ACC:RATIO?", {"2E-12"});
    EXPECT_TRUE(bert->setupGatingByError());
    EXPECT_TRUE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(bert->getDeltaBER(25), 1e-9);
    EXPECT_EQ(bert->getDeltaBER(25), -1);
    EXPECT_EQ(bert->getAccumulatedBER(), 2e-12); // after three seconds of polls and the one as it opens
    EXPECT_EQ(shown(visa.writes()), "ACC:ERRS 10|ACC:STAT?|SYNC:AUTO 1|EYE:TARGET 1.000000E-03|EYE:FIND|"
                                    "EYE:FIND?|EYE:FIND?|DLY:PS 2.500000E+01|DLY:PS?|ERR:LIVE?|"
                                    "DLY:PS 2.500000E+01|DLY:PS?|ACC:RUN|ACC:STAT?|ACC:STAT?|ACC:STAT?|"
                                    "ACC:STAT?|ACC:STAT?|ACC:STAT?|ACC:STAT?|ACC:HALT|ACC:RATIO?|");
    EXPECT_EQ(shown(sleeper.sleeps()), "250|500|250|250|500|500|500|500|500|500|500|");
    EXPECT_EQ(shown(messenger.texts()), "unable to set E40 data input delay to: 2.500000E+01|");
    visa.answer("CLK:RATE?", {"10.3125"});
    visa.answer("EYE:WID?", {"80"});
    EXPECT_EQ(shown(bert->getEyeMeasurements()), "true 10312500000 0..97 80 25.600000000000001");
}

TEST(DescribedModels, EnteredOnceByNameAndFileAfterTheBuiltInModels) {
    TempDir dir, other;
    const std::string text = readFile(kModels + "tarn-e40.toml");
    writeFile(dir.file("bench-e40.toml"), text);
    const InstrumentModel& m = describedModel(dir.file("bench-e40.toml"));
    EXPECT_STREQ(m.key, "E40 (bench-e40.toml)");
    EXPECT_EQ(&describedModel(dir.file("bench-e40.toml")), &m);
    EXPECT_EQ(findInstrumentModel("E40 (bench-e40.toml)"), &m);
    EXPECT_EQ(findModelIdentifiedBy("TARNWICK INSTRUMENTS E40,SN7")->description->name, "E40");
    EXPECT_EQ(findModelIdentifiedBy(SimulatedInstrument::defaultIdentity(SimulatedModel::QX460)),
              findGpibModel("QX460"));               // its description identifies it too, but comes second
    EXPECT_EQ(dialogConnectionKeys().back(), m.key); // the dialog offers it after every other

    // Another file under the same key is refused; the file edited replaces its entry in the table, while
    // the entry a driver may still speak by lives on.
    const std::string edited = std::string(text).replace(text.find("0.05"), 4, "0.20");
    writeFile(other.file("bench-e40.toml"), edited);
    EXPECT_THROW(describedModel(other.file("bench-e40.toml")), DescriptionError);
    writeFile(dir.file("bench-e40.toml"), edited);
    const InstrumentModel& again = describedModel(dir.file("bench-e40.toml"));
    EXPECT_EQ(again.heartbeatSec, 0.2);
    EXPECT_EQ(findInstrumentModel(m.key), &again);
    EXPECT_EQ(dialogConnectionKeys().back(), again.key);
    EXPECT_EQ(m.heartbeatSec, 0.05);
    EXPECT_EQ(longestHeartbeatSec(), 0.2); // a described model's heartbeat bounds the others'
}

} // namespace
