// SPDX-License-Identifier: MIT
// The simulated bench: the eye's physics, Poisson readings, virtual time, faults, and the drivers
// running against it.
#include "SimulatedBench.h"

#include "BERTQX316.h"
#include "BERTQX318.h"
#include "BERTQX460GPIB.h"
#include "BenchConfig.h"
#include "BertConnection.h"
#include "SimulatedInstrument.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// What a QX318 driver says after the reply of an instrument that is no QX318.
const std::string kNotAQX318 = "\r\nA QX318 gives an identification from CORVANE TECHNOLOGIES or "
                               "KESTREL-DYNAMIX that names the QX773 error detector.";

double tail(double x) {
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

TEST(EyeModel, DualDiracPlusGaussianBer) {
    EyeParameters p; // 10 Gb/s, centre at 0, density 0.5
    p.rjSigmaPS = 1;
    p.djPS = 10;
    const EyeModel eye(p);
    // Left crossing at -50 ps: its two Dirac lines at -55 and -45.
    for (double d : {-44.0, -42.5, -40.0, -30.0}) {
        const double expected = 0.5 * 0.5 * (tail((d + 45) / 1) + tail((d + 55) / 1)) +
                                0.5 * 0.5 * (tail((45 - d) / 1) + tail((55 - d) / 1));
        EXPECT_NEAR(eye.berAt(d), expected, expected * 1e-12) << d;
    }
    EXPECT_NEAR(eye.berAt(-45), 0.125, 1e-6); // on one Dirac line: half of that half
    EXPECT_DOUBLE_EQ(eye.berAt(-50), 0.25);   // at the crossing
    EXPECT_DOUBLE_EQ(eye.berAt(-40), eye.berAt(40));
    EXPECT_DOUBLE_EQ(eye.berAt(-40), eye.berAt(60)); // one bit period on
    EXPECT_LT(eye.berAt(0), 1e-300);
    // Width at 1e-3: Q(x)/4 = 1e-3 gives x = 2.652 sigma inside each Dirac line.
    EXPECT_NEAR(2 * eye.halfWidthAt(1e-3), 2 * (45 - 2.652), 0.01);
}

// A uniform DJ has a closed form, tail integrated: t tail(t) - normal density(t); a sinusoid's offset,
// checked here by a plain midpoint sum over its phase. Deep in the tails both must hold their relative
// accuracy, and each edge takes its own density.
TEST(EyeModel, SpreadDjIsTheConvolutionDownToTheDeepestTails) {
    EyeParameters p;
    p.rjSigmaPS = 1;
    p.djPS = 20;
    p.leftDensity = 0.25;
    p.rightDensity = 0.75;
    const auto integral = [](double t) {
        return t * tail(t) - std::exp(-t * t / 2) / std::sqrt(2 * std::numbers::pi);
    };
    for (const double d : {-25.0, -35.0, -42.0, 20.0, 32.0, 37.0}) {
        const double left = d + 50, right = 50 - d; // distances from the two crossings
        p.djShape = DjShape::Uniform;
        const auto uniform = [&](double u) { return (integral(u + 10) - integral(u - 10)) / 20; };
        EXPECT_NEAR(EyeModel(p).berAt(d) / (0.25 * uniform(left) + 0.75 * uniform(right)), 1, 1e-8) << d;
        p.djShape = DjShape::Sine;
        const auto sine = [&](double u) {
            double sum = 0;
            for (int k = 0; k < 200000; ++k)
                sum += tail(u - 10 * std::sin(std::numbers::pi * ((k + 0.5) / 200000 - 0.5)));
            return sum / 200000;
        };
        EXPECT_NEAR(EyeModel(p).berAt(d) / (0.25 * sine(left) + 0.75 * sine(right)), 1, 1e-7) << d;
    }
    EXPECT_LT(EyeModel(p).berAt(32), 1e-15); // the deeper points above lie past 1e-15
}

class BenchTest : public testing::Test {
protected:
    SimulatedBench bench;
    MeasurementRecord record;
    ConnectionState connection;
    RecordingMessenger messenger;
    InstrumentContext context{record, connection, messenger, bench.sleeper(), bench};

    BenchTest() {
        placeDefaultBench(bench);
        record.setup.errorsPerPoint = 10;
        record.setup.maxAccumTimeSec = 10;
        connection.gpibAddress = 18;
        connection.bertConnectionType = "QX318-GPIB";
    }
};

TEST_F(BenchTest, DeltaBerAgreesWithTheModelWithinPoissonError) {
    SimulatedInstrument& qx318 = *bench.instrumentAt(18);
    const double bits = 1e10 * qx318.heartbeatSec();
    for (double delay : {-44.0, -42.0, -41.0, -40.0}) {
        qx318.setDelayPS(delay);
        const double ber = qx318.eye().berAt(delay);
        const int readings = 400;
        double sum = 0;
        for (int i = 0; i < readings; ++i)
            sum += std::stod(*qx318.handle("FETCH:SENSE1:ERATIO:DELTA?"));
        const double sigma = std::sqrt(ber / (bits * readings));
        EXPECT_NEAR(sum / readings, ber, 4 * sigma + 1e-15) << delay;
    }
}

TEST_F(BenchTest, GatedAccumulationTakesTheTimeItsErrorsNeed) {
    SimulatedInstrument& qx318 = *bench.instrumentAt(18);
    qx318.setDelayPS(-32); // BER about 2e-8: ten errors take about 50 ms at 10 Gb/s
    const double ber = qx318.eye().berAt(-32);
    double sum = 0;
    double seconds = 0;
    const int gates = 200;
    for (int i = 0; i < gates; ++i) {
        const double start = bench.clock().seconds();
        qx318.handle("SENSE1:GATE:STATE ON");
        while (*qx318.handle("SENSE1:GATE:STATE?") == "1\n")
            bench.clock().advance(1e-4);
        seconds += bench.clock().seconds() - start;
        sum += std::stod(*qx318.handle("FETCH:SENSE1:ERATIO:TOTAL?"));
    }
    // Ten errors per gate: each estimate is within about a third; the mean of 200 within a few percent.
    EXPECT_NEAR(sum / gates, ber * 10 / 9, ber * 0.1); // n/T over a gamma-distributed T is biased by n/(n-1)
    EXPECT_NEAR(seconds / gates, 10 / (ber * 1e10), 10 / (ber * 1e10) * 0.15);
}

// A gate's errors are one counting process: what its totals say while it is open only grows, agrees with
// what it ends with, and looking changes nothing else: a twin instrument that never looked ends each gate
// and reads each delta BER alike. At about one error a second, a look at 1 s finds one on average.
TEST(SimulatedGate, CountsReadWhileOpenAreTheCountsItEndsWith) {
    VirtualClock lookedClock, twinClock;
    SimulatedInstrument looked(SimulatedModel::QX318, EyeParameters{}, lookedClock, 7);
    SimulatedInstrument twin(SimulatedModel::QX318, EyeParameters{}, twinClock, 7);
    double delay = -36;
    while (looked.eye().berAt(delay) > 1e-10) // ten errors take about ten seconds
        delay += 0.05;
    const auto errors = [](SimulatedInstrument& i) {
        return std::stod(*i.handle("FETCH:SENSE1:ERATIO:TOTAL?")) *
               std::stod(*i.handle("FETCH:SENSE2:BCOUNT?"));
    };
    double atOneSecond = 0;
    constexpr int kGates = 400;
    for (int g = 0; g < kGates; ++g) {
        for (SimulatedInstrument* i : {&looked, &twin}) {
            i->setDelayPS(g % 2 == 0 ? delay : delay - 1);
            i->handle("SENSE1:GATE:STATE ON");
        }
        double seen = 0;
        for (int step = 1; step <= 20; ++step) {
            lookedClock.advance(0.1);
            const double now = std::round(errors(looked));
            EXPECT_GE(now, seen);
            seen = now;
            if (step == 10 && g % 2 == 0)
                atOneSecond += now;
        }
        twinClock.advance(2);
        for (SimulatedInstrument* i : {&looked, &twin})
            i->handle("SENSE1:GATE:STATE OFF");
        EXPECT_EQ(std::round(errors(looked)), std::round(errors(twin)));
        EXPECT_GE(std::round(errors(looked)), seen);
        EXPECT_EQ(*looked.handle("FETCH:SENSE1:ERATIO:DELTA?"), *twin.handle("FETCH:SENSE1:ERATIO:DELTA?"));
    }
    const double expected = looked.eye().berAt(delay) * 1e10;
    EXPECT_NEAR(atOneSecond / (kGates / 2), expected, 4 * std::sqrt(expected / (kGates / 2)));
}

TEST_F(BenchTest, SyncThresholdRoundTrip) {
    connectBert(context, "QX318-GPIB");
    IBERT& bert = *connection.driver;
    EXPECT_EQ(bert.getSyncThreshold(), 1e-4);
    EXPECT_TRUE(bert.setSyncThreshold(1e-3));
    EXPECT_EQ(bert.getSyncThreshold(), 1e-3);
}

TEST_F(BenchTest, AccumulationThatCountsNothingReportsItsResolution) {
    connectBert(context, "QX318-GPIB");
    IBERT& bert = *connection.driver;
    bert.setupGatingByError();
    bert.getDeltaBER(1); // the eye centre
    const double result = bert.getAccumulatedBER();
    // maxAccumTimeSec + 1 polls a second apart: 11 s at 10 Gb/s.
    EXPECT_NEAR(result, -1 / 1.1e11, 1e-15);
}

TEST_F(BenchTest, ReconnectingClosesTheOldSessionFirst) {
    connectBert(context, "QX318-GPIB");
    EXPECT_EQ(bench.openSessions(), 2);
    connectBert(context, "QX318-GPIB");
    EXPECT_EQ(bench.openSessions(), 2);
    connectBert(context, "QX999-GPIB");
    EXPECT_EQ(bench.openSessions(), 0);
    EXPECT_EQ(connection.bertConnectionType, "None");
    EXPECT_EQ(messenger.texts(), std::vector<std::string>{"Unsupported BERT connection: QX999-GPIB"});
}

TEST_F(BenchTest, EmptyAddressCannotBeOpened) {
    connection.gpibAddress = 5;
    connectBert(context, "QX318-GPIB");
    EXPECT_EQ(connection.bertConnectionType, "None");
    EXPECT_EQ(messenger.texts(), std::vector<std::string>{"Could not open GPIB communications"});
}

TEST_F(BenchTest, WrongModelAtAnAddress) {
    connection.gpibAddress = 17;
    connectBert(context, "QX318-GPIB");
    EXPECT_EQ(messenger.texts(),
              std::vector<std::string>{"Invalid Device ID: Corvane Technologies, QX460,SN46000117,FW1.8" +
                                       kNotAQX318});
}

TEST_F(BenchTest, DriverMappingFollowsTheKey) {
    connectBert(context, "QX460-DCOM");
    EXPECT_EQ(driverForConnection(connection, messenger), connection.driver.get());
    EXPECT_EQ(connection.driver->getDeltaBER(3), 0);
    EXPECT_TRUE(connection.driver->doAutoAlign(1e-3));
    connection.bertConnectionType = "None";
    EXPECT_EQ(driverForConnection(connection, messenger), nullptr);
    EXPECT_EQ(messenger.texts(), std::vector<std::string>{"Unsupported BERT connection: None"});
}

struct Fault {
    const char* name;
    std::string benchLine;
    std::vector<std::string> messages;
};

void PrintTo(const Fault& p, std::ostream* out) {
    *out << p.name;
}

class BenchFault : public BenchTest, public testing::WithParamInterface<Fault> {};

TEST_P(BenchFault, DriverReportsIt) {
    placeBenchText(bench, GetParam().benchLine);
    connectBert(context, "QX318-GPIB");
    if (connection.bertConnectionType != "None") {
        IBERT& bert = *connection.driver;
        try {
            if (bert.doAutoAlign(1e-3) && takeEyeMeasurements(record, bert.getEyeMeasurements())) {
                bert.setupGatingByError();
                bert.getDeltaBER(-40);
                bert.getAccumulatedBER();
            }
        } catch (const std::exception& e) {
            messenger.showMessage(std::string("raised: ") + e.what());
        }
    }
    EXPECT_EQ(messenger.texts(), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BenchFault,
    testing::Values(
        Fault{"NoAnswer", "18 QX318 noanswer", {"Unable To Get Device ID: Unknown\r\nCould not get results"}},
        Fault{"WrongIdentity",
              "18 QX318 idn=\"CORVANE TECHNOLOGIES,QX999\"",
              {"Invalid Device ID: CORVANE TECHNOLOGIES,QX999" + kNotAQX318}},
        Fault{"AlignNever", "18 QX318 alignnever", {"Failed QX318 Clk/Data Auto Align"}},
        Fault{"AlignFails", "18 QX318 alignfail", {"Failed QX318 Clk/Data Auto Align"}},
        Fault{"Garbage", "18 QX318 garbage", {"Failed - QX318 ED currently performing a gated measurement"}},
        Fault{"Empty", "18 QX318 empty", {"Failed - QX318 ED currently performing a gated measurement"}},
        Fault{"DelayOff", "18 QX318 delayoffset=1.5", {"unable to set QX318 data input delay to: -4E-11"}},
        Fault{"GateNeverCloses", "18 QX318 gatenever", {}}),
    [](const auto& p) { return p.param.name; });

TEST_F(BenchTest, GateThatNeverClosesEndsAtTheTimeLimit) {
    placeBenchText(bench, "18 QX318 gatenever");
    connectBert(context, "QX318-GPIB");
    IBERT& bert = *connection.driver;
    bert.getDeltaBER(-41);
    const double start = bench.clock().seconds();
    const double result = bert.getAccumulatedBER();
    EXPECT_NEAR(bench.clock().seconds() - start, 11, 1e-9);
    // The gate counted on for the whole time: the ratio is the eye's, not a handful of errors' worth.
    const SimulatedInstrument& qx318 = *bench.instrumentAt(18);
    EXPECT_NEAR(result / qx318.eye().berAt(qx318.delayPS()), 1, 0.01) << result;
}

TEST(BenchConfig, FileLinesPlaceInstruments) {
    SimulatedBench bench;
    placeBenchText(bench, "# address model settings\n\n5 QX316 rate=2.5e9 rj=4 dj=40 center=12 seed=3\r\n"
                          "30 QX460 density=0.25\n");
    ASSERT_NE(bench.instrumentAt(5), nullptr);
    const EyeParameters& p = bench.instrumentAt(5)->eye().parameters();
    EXPECT_EQ(p.dataRateHz, 2.5e9);
    EXPECT_EQ(p.rjSigmaPS, 4);
    EXPECT_EQ(p.djPS, 40);
    EXPECT_EQ(p.eyeCenterPS, 12);
    EXPECT_EQ(bench.instrumentAt(30)->model(), SimulatedModel::QX460);
    EXPECT_EQ(bench.instrumentAt(30)->eye().parameters().eyeCenterPS, 51); // mid-range by default
    EXPECT_EQ(bench.instrumentAt(17), nullptr);
}

TEST(BenchConfig, MistakesNameTheirLine) {
    SimulatedBench bench;
    const auto error = [&bench](const std::string& text) {
        try {
            placeBenchText(bench, text);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(error("17 QX999"), "bench line 1: unknown model 'QX999' (QX318, QX460 or QX316)");
    EXPECT_EQ(error("\n31 QX318"), "bench line 2: GPIB address must be from 1 to 30, not 31");
    EXPECT_EQ(error("17.5 QX318"),
              "bench line 1: GPIB address must be a whole number from 1 to 30, not 17.5");
    EXPECT_EQ(error("17 QX318 sparkle"), "bench line 1: unknown setting 'sparkle'");
    EXPECT_EQ(error("17 QX318 rate=0"), "bench line 1: rate must be from 31000000 to 100000000000 Hz, not 0");
    EXPECT_EQ(error("17 QX318 idn=\"open"), "bench line 1: unbalanced quote");
    EXPECT_EQ(error("17 QX318\n\n17 QX460"), "bench line 3: GPIB address 17 is taken already, by line 1");
    EXPECT_EQ(error("17 QX318 noanswer after=2.7"),
              "bench line 1: after must be a whole number of commands, not 2.7");
    EXPECT_EQ(error("17 QX460 after=5 noanswer after=1000"), "bench line 1: setting 'after' given twice");
    EXPECT_EQ(error("17 QX\x1b[2J"),
              "bench line 1: a control character (\\x1B) has no place in a bench file");
    EXPECT_EQ(error(std::string("17 QX460\0 QX318", 15)),
              "bench line 1: a control character (\\x00) has no place in a bench file");
    EXPECT_EQ(error("17 QX318 djshape=square"),
              "bench line 1: djshape must be dualdirac, sine or uniform, not 'square'");
    EXPECT_EQ(error("17 QX318 densityleft=2"), "bench line 1: densityleft must be from 0 to 1, not 2");
    EXPECT_EQ(error("17 QX318 densityright=x"), "bench line 1: densityright must be a number, not 'x'");
}

TEST(BenchConfig, DjShapeAndEdgeDensitiesReachTheEyeAndDualDiracIsTheDefault) {
    SimulatedBench bench;
    placeBenchText(bench, "5 QX318 djshape=sine densityleft=0.2 densityright=0.6\n6 QX318 djshape=uniform\n"
                          "7 QX318 djshape=dualdirac density=0.3\n8 QX318 density=0.3");
    const EyeModel& sine = bench.instrumentAt(5)->eye();
    EXPECT_EQ(sine.parameters().djShape, DjShape::Sine);
    EXPECT_EQ(sine.leftDensity(), 0.2);
    EXPECT_EQ(sine.rightDensity(), 0.6);
    EXPECT_EQ(bench.instrumentAt(6)->eye().parameters().djShape, DjShape::Uniform);
    for (double d = -50; d <= 50; d += 0.5)
        EXPECT_EQ(bench.instrumentAt(7)->eye().berAt(d), bench.instrumentAt(8)->eye().berAt(d)) << d;
    // Unequal edges make an eye whose width is the sum of its two sides.
    EXPECT_GT(sine.edgeDistanceAt(1e-9, -1), sine.edgeDistanceAt(1e-9, +1));
    EXPECT_DOUBLE_EQ(sine.eyeWidthAt(1e-9), sine.edgeDistanceAt(1e-9, -1) + sine.edgeDistanceAt(1e-9, +1));
}

// Every number is checked for range before it reaches the eye or the random generator: a NaN would give
// nonsense readings, and a seed out of range would be an undefined conversion.
TEST(BenchConfig, SettingsOutOfRangeAreRefused) {
    SimulatedBench bench;
    for (const char* line :
         {"17 QX318 seed=-1", "17 QX318 seed=1e30", "17 QX318 seed=nan", "17 QX318 seed=2.5",
          "17 QX318 seed=18446744073709551616", "17 QX318 rj=nan", "17 QX318 rj=-1", "17 QX318 rj=101",
          "17 QX318 dj=inf", "17 QX318 density=1.5", "17 QX318 rate=3e7", "17 QX318 rate=1.1e11",
          "17 QX318 rate", "17 QX318 center=1e300", "17 QX318 delayoffset=nan", "17 QX318 rj=", "nan QX318"})
        EXPECT_THROW(placeBenchText(bench, line), std::runtime_error) << line;
    EXPECT_EQ(bench.instrumentAt(17), nullptr);
    // The ends of each range are taken.
    placeBenchText(bench, "17 QX318 seed=18446744073709551615 rj=0 dj=100 density=1\n"
                          "18 QX460 seed=0 density=0 center=-100 delayoffset=100\n19 QX316 rate=1e11\n"
                          "20 QX460 rate=3.1e7");
    ASSERT_NE(bench.instrumentAt(17), nullptr);
    EXPECT_EQ(bench.instrumentAt(17)->eye().parameters().rjSigmaPS, 0);
    EXPECT_EQ(bench.instrumentAt(18)->eye().parameters().eyeCenterPS, -100);
}

} // namespace
