// SPDX-License-Identifier: MIT
// Every entry of the model table, connected on the simulated bench: its driver lands in its reference,
// sets its heartbeat, runs the shared operations and names its model, and the dialog offers it or not.
#include "InstrumentModels.h"

#include "BenchConfig.h"
#include "BertConnection.h"
#include "DriverFixture.h"
#include "SimulatedBench.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// Defined outside the anonymous namespace so gtest finds it by argument-dependent lookup and
// prints each parameter by its key.
void PrintTo(const InstrumentModel& model, std::ostream* out) {
    *out << model.key;
}

namespace {

// Set before every connect; a model without its own heartbeat must leave this value in place,
// which the heartbeat check compares against.
constexpr double kUnsetHeartbeatSec = 7;

class ModelOnTheBench : public testing::TestWithParam<InstrumentModel> {
protected:
    SimulatedBench bench;
    MeasurementRecord record;
    ConnectionState connection;
    RecordingMessenger messenger;
    // Holds references to the members above, which are built first because members are initialised
    // in declaration order.
    InstrumentContext context{record, connection, messenger, bench.sleeper(), bench};
    const InstrumentModel& model = GetParam();
    const std::string name = model.name;
    // Where placeDefaultBench puts each model: QX460 at 17, QX318 at 18, any other at 19.
    const int address = name == "QX460" ? 17 : name == "QX318" ? 18 : 19; // as placeDefaultBench has it

    ModelOnTheBench() {
        placeDefaultBench(bench);
        record.setup.errorsPerPoint = 10;
        record.setup.maxAccumTimeSec = 10;
        connection.heartbeatSec = kUnsetHeartbeatSec;
        connection.gpibAddress = static_cast<int16_t>(address);
    }

    IBERT& connect() {
        connectBert(context, model.key);
        EXPECT_EQ(connection.bertConnectionType, model.key);
        IBERT* bert = driverForConnection(connection, messenger);
        // Throws rather than returning null; gtest reports the exception as a failure of that
        // test.
        if (bert == nullptr)
            throw std::runtime_error(std::string("no driver for ") + model.key);
        return *bert;
    }
};

TEST_P(ModelOnTheBench, ConnectsIntoTheDriverSlotWithItsHeartbeat) {
    IBERT& bert = connect();
    EXPECT_EQ(connection.driver.get(), &bert);
    EXPECT_EQ(connection.heartbeatSec, model.heartbeatSec.value_or(kUnsetHeartbeatSec));
    const std::vector<std::string> offered = dialogConnectionKeys();
    const auto at = std::find(offered.begin(), offered.end(), model.key);
    // The key's position among the dialog's offers, or -1 when it is not offered, must equal
    // dialogPosition.
    EXPECT_EQ(at == offered.end() ? -1 : at - offered.begin(), model.dialogPosition);
    EXPECT_TRUE(messenger.messages().empty());
}

using GpibModelOnTheBench = ModelOnTheBench;

TEST_P(GpibModelOnTheBench, RunsTheSharedOperations) {
    // A search finds the model by the identification its instrument gives, and no other model by it.
    const std::string idn = SimulatedInstrument::defaultIdentity(bench.instrumentAt(address)->model());
    const InstrumentModel* identified = findModelIdentifiedBy(idn);
    ASSERT_NE(identified, nullptr) << idn;
    EXPECT_STREQ(identified->key, model.key);
    IBERT& bert = connect();
    EXPECT_TRUE(bert.setSyncThreshold(1e-3));
    const double before = bench.clock().seconds();
    EXPECT_TRUE(bert.doAutoAlign(1e-3));
    // Measured on the bench's clock, so the polls of an alignment must advance it by more than 2
    // s.
    EXPECT_GT(bench.clock().seconds() - before, 2.0) << "alignment takes a few polls";
    EXPECT_TRUE(takeEyeMeasurements(record, bert.getEyeMeasurements()));
    EXPECT_EQ(record.bitPeriodPS, 100);
    EXPECT_NEAR(record.EyeWidth, 74.39, 0.05); // 2.652 sigma inside each Dirac line, at 1e-3
    EXPECT_TRUE(bert.setupGatingByError());
    // Errors must be found at the left edge, rounded to whole picoseconds, and none at the eye's
    // centre.
    EXPECT_GT(bert.getDeltaBER(std::nearbyint(record.leftStartPS)), 1e-5);
    EXPECT_GT(bert.getAccumulatedBER(), 0);
    EXPECT_EQ(bert.getDeltaBER(record.EyeCenter), 0);
    // The streamed text is only built on failure, when there is at least one message.
    EXPECT_TRUE(messenger.messages().empty()) << messenger.messages()[0].text;
}

TEST_P(GpibModelOnTheBench, SharedOperationsNameTheModel) {
    IBERT& bert = connect();
    SimulatedInstrument& instrument = *bench.instrumentAt(address);
    // With the read-back 30 ps off, setting 20 ps fails; its message gives the value in seconds,
    // 20 ps as "2E-11".
    instrument.faults.delayReadbackOffsetPS = 30;
    EXPECT_EQ(bert.getDeltaBER(20), -1);
    // From here every write fails; gating reports its failed send once and then only its own
    // message.
    instrument.faults.writeFails = true;
    EXPECT_EQ(bert.getAccumulatedBER(), -1);
    EXPECT_FALSE(bert.setupGatingByError()); // the bus still silent: no second "Could not send"
    EXPECT_EQ(messagesOf(messenger),
              (std::vector<Message>{{"unable to set " + name + " data input delay to: 2E-11", ""},
                                    {"Could not send: SENSE1:GATE:STATE ON", "Send command Error"},
                                    {"Could Not Start " + name + " Gating", ""},
                                    {"Could Not Set " + name + " Single Gating Mode", ""}}));
}

// gtest names allow only letters, digits and underscores, so "QX318-GPIB" becomes "QX318_GPIB".
std::string testName(const testing::TestParamInfo<InstrumentModel>& info) {
    std::string key = info.param.key;
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

std::vector<InstrumentModel> models(bool gpibOnly) {
    std::vector<InstrumentModel> result;
    // With gpibOnly false, every table entry is kept in table order; with true, only GPIB-linked
    // ones.
    std::ranges::copy_if(instrumentModels(), std::back_inserter(result), [=](const InstrumentModel& m) {
        return !gpibOnly || m.link == InstrumentLink::Gpib;
    });
    return result;
}

INSTANTIATE_TEST_SUITE_P(Table, ModelOnTheBench, testing::ValuesIn(models(false)), testName);
INSTANTIATE_TEST_SUITE_P(Table, GpibModelOnTheBench, testing::ValuesIn(models(true)), testName);

TEST(InstrumentModels, ListsInTheirOrderAndBoundTheHeartbeats) {
    // Described models other tests of this program entered come after the built-in ones.
    const std::vector<std::string> keys = dialogConnectionKeys();
    // Asserted first so that taking the first three keys below cannot run past the end.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"QX460-GPIB", "QX318-GPIB", "QX316-GPIB"}));
    // The GPIB names come in table order, which differs from the dialog's order.
    EXPECT_EQ(gpibModelNames(), (std::vector<std::string>{"QX318", "QX460", "QX316"}));
    EXPECT_LE(shortestHeartbeatSec(), 0.02); // described models may widen the bounds
    EXPECT_GE(longestHeartbeatSec(), 0.1);
}

} // namespace
