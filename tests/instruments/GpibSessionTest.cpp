// SPDX-License-Identifier: MIT
// Opening, identifying, sending, reading and closing: the session every GPIB driver shares.
#include "BERTQX316.h"
#include "BERTQX318.h"
#include "BERTQX460GPIB.h"
#include "DriverFixture.h"

namespace {

// Replies the three identification checks accept, one per model, as the IdentificationRules table
// shows.
const std::string kQX318 = "CORVANE TECHNOLOGIES,QX773A,SN1,FW1";
const std::string kQX460 = "Corvane Technologies, QX460,SN2,FW1";
const std::string kQX316 = "KESTREL-DYNAMIX,QX772B,SN3,FW1";

using GpibSessionTest = DriverFixture;

TEST_F(GpibSessionTest, OpensIdentifiesAndSetsTheHeartbeat) {
    // The expected calls fix the order: manager, instrument at the fixture's address 17 with mode
    // and timeout 0, the time-out attribute at 5000, then the identification write and its read.
    visa.answer("*IDN?", {kQX318});
    connection.bertConnectionType = "QX318-GPIB";
    BERTQX318 driver(context, model("QX318-GPIB"));
    EXPECT_EQ(visa.calls, (std::vector<std::string>{"openRM", "open GPIB0::17::INSTR 0 0",
                                                    "attr 3FFF001A=5000", "write *IDN?", "read"}));
    EXPECT_EQ(driver.deviceID(), kQX318);
    EXPECT_EQ(connection.heartbeatSec, 0.1);
    // A successful open leaves the connection type as it was, unlike any failure, which sets it to
    // "None".
    EXPECT_EQ(connection.bertConnectionType, "QX318-GPIB");
    EXPECT_TRUE(messages().empty());
}

TEST_F(GpibSessionTest, ResourceNameHasNoLeadingZeros) {
    // Address 5 must give "GPIB0::5::INSTR", not a padded "05".
    connection.gpibAddress = 5;
    visa.answer("*IDN?", {kQX460});
    BERTQX460GPIB driver(context, model("QX460-GPIB"));
    EXPECT_EQ(visa.calls[1], "open GPIB0::5::INSTR 0 0");
    EXPECT_EQ(connection.heartbeatSec, 0.02);
}

TEST_F(GpibSessionTest, DestructionClosesInstrumentThenResourceManager) {
    auto driver = connect<BERTQX318>("QX318-GPIB", kQX318);
    driver.reset();
    // Session 2 is the instrument and 1 the manager; the instrument is closed first.
    EXPECT_EQ(visa.calls, (std::vector<std::string>{"close 2", "close 1"}));
}

// One step of the open to fail: the scripted status to set, the single message expected, and the
// handles destruction still closes.
struct OpenFailure {
    const char* name;
    // A pointer to a member, so one test body can fail any of the three status fields.
    ViStatus ScriptedVisa::*status;
    Message message;
    std::vector<std::string> closes; // what destruction closes afterwards
};

// Lets gtest print a parameter by its step name instead of raw bytes.
void PrintTo(const OpenFailure& p, std::ostream* out) {
    *out << p.name;
}

class GpibOpenFailure : public DriverFixture, public testing::WithParamInterface<OpenFailure> {};

TEST_P(GpibOpenFailure, ShowsTheMessageAndDropsTheConnection) {
    visa.answer("*IDN?", {kQX318});
    // Only the chosen step fails and later steps are never reached, which the closes show: a
    // failed manager closes nothing, a failed instrument closes manager 1, a failed time-out
    // closes both.
    visa.*GetParam().status = VI_ERROR_RSRC_NFOUND;
    connection.bertConnectionType = "QX318-GPIB";
    auto driver = std::make_unique<BERTQX318>(context, model("QX318-GPIB"));
    EXPECT_EQ(messages(), std::vector<Message>{GetParam().message});
    EXPECT_EQ(connection.bertConnectionType, "None");
    // Cleared so that only destruction's calls are compared.
    visa.calls.clear();
    driver.reset();
    EXPECT_EQ(visa.calls, GetParam().closes);
}

// The lambda suffixes each instance with its step name, for example ".../Timeout".
INSTANTIATE_TEST_SUITE_P(
    Steps, GpibOpenFailure,
    testing::Values(OpenFailure{"ResourceManager",
                                &ScriptedVisa::openDefaultRMStatus,
                                {"Could not open a VISA Resource Manager\r\n" + std::string(kLanAlternative),
                                 "Initialize Error"},
                                {}},
                    OpenFailure{"Instrument",
                                &ScriptedVisa::openStatus,
                                {"Could not open GPIB communications", "Initialize Error"},
                                {"close 1"}},
                    OpenFailure{"Timeout",
                                &ScriptedVisa::setAttributeStatus,
                                {"Could not set GPIB timeout", "Initialize Error"},
                                {"close 2", "close 1"}}),
    [](const auto& p) { return p.param.name; });

TEST_F(GpibSessionTest, WarningFromOpenIsAFailureToo) {
    // The open is judged against exact success, so a positive warning status fails it too.
    visa.openStatus = VI_SUCCESS_MAX_CNT; // anything but exactly 0
    BERTQX318 driver(context, model("QX318-GPIB"));
    EXPECT_EQ(messages(), (std::vector<Message>{{"Could not open GPIB communications", "Initialize Error"}}));
}

TEST_F(GpibSessionTest, SilentInstrumentGivesUnknownDeviceID) {
    // No reply is scripted for "*IDN?", so the read gets nothing. The message joins the
    // identification failure and the read failure with CRLF under an empty title, and the ID falls
    // back to "Unknown".
    connection.bertConnectionType = "QX318-GPIB";
    BERTQX318 driver(context, model("QX318-GPIB"));
    // One fault, one message: what the session could not do under the identification's text.
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Unable To Get Device ID: Unknown\r\nCould not get results", ""}}));
    EXPECT_EQ(connection.bertConnectionType, "None");
    EXPECT_EQ(driver.deviceID(), "Unknown");
}

TEST_F(GpibSessionTest, IdentificationCannotBeSentWithoutReading) {
    // Once the identification write fails, no read follows it; the write is the last call made.
    visa.failingWrites = {"*IDN?"};
    BERTQX318 driver(context, model("QX318-GPIB"));
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Unable To Get Device ID: Unknown\r\nCould not send: *IDN?", ""}}));
    EXPECT_EQ(visa.calls.back(), "write *IDN?");
}

// One identity reply and whether each model's check accepts it.
struct Identification {
    const char* idn;
    bool qx318, qx460, qx316;
};

void PrintTo(const Identification& i, std::ostream* out) {
    *out << i.idn;
}

class IdentificationRules : public DriverFixture, public testing::WithParamInterface<Identification> {
protected:
    // Builds a fresh driver for the key with the parameter's reply and reports whether the
    // connection survived; a refusal must show a message starting "Invalid Device ID: ", the
    // reply, then "\r\nA ".
    template <typename Driver> bool accepts(const std::string& key) {
        visa.answer("*IDN?", {GetParam().idn});
        // Any value other than "None" works, so a "None" afterwards can only come from this
        // driver's refusal.
        connection.bertConnectionType = "test";
        // Cleared so that messages().back() is this driver's message.
        messenger.clear();
        Driver driver(context, model(key));
        if (connection.bertConnectionType == "None") {
            EXPECT_TRUE(messages().back().text.starts_with(std::string("Invalid Device ID: ") +
                                                           GetParam().idn + "\r\nA "));
        }
        return connection.bertConnectionType != "None";
    }
};

TEST_P(IdentificationRules, EachModelChecksItsOwnPrefix) {
    EXPECT_EQ(accepts<BERTQX318>("QX318-GPIB"), GetParam().qx318);
    EXPECT_EQ(accepts<BERTQX460GPIB>("QX460-GPIB"), GetParam().qx460);
    EXPECT_EQ(accepts<BERTQX316>("QX316-GPIB"), GetParam().qx316);
}

// The rows show exact matching. QX318 takes "QX773" after either maker name. QX460 needs the
// mixed-case maker and the space after the comma. QX316 needs "QX772B" with no space. Empty or
// cut-off replies are refused by all three.
INSTANTIATE_TEST_SUITE_P(
    Replies, IdentificationRules,
    testing::Values(Identification{"CORVANE TECHNOLOGIES,QX773A,SN1", true, false, false},
                    Identification{"KESTREL-DYNAMIX,QX773", true, false, false},
                    Identification{"CORVANE TECHNOLOGIES,QX999", false, false, false},  // no QX773
                    Identification{"CORVANE TECHNOLOGIES, QX460", false, false, false}, // upper-case maker
                    Identification{"Corvane Technologies, QX460", false, true, false},
                    Identification{"Corvane Technologies,QX460", false, false, false},
                    Identification{"KESTREL-DYNAMIX,QX772B,SN3", false, false, true},
                    Identification{"KESTREL-DYNAMIX, QX772B", false, false, false},
                    Identification{"KESTREL", false, false, false}, Identification{"", false, false, false}));

TEST_F(GpibSessionTest, ReplyLosesOnlyItsLineFeed) {
    auto driver = connect<BERTQX318>("QX318-GPIB", kQX318);
    // Queues a status and bytes for the next read; only the trailing line feed is stripped before
    // parsing, so "1E-04\n" gives 1e-4.
    visa.nextRead(VI_SUCCESS, "1E-04\n");
    EXPECT_EQ(driver->getSyncThreshold(), 1e-4);
    visa.nextRead(VI_SUCCESS, "0\n");
    EXPECT_EQ(driver->getSyncThreshold(), 0);
}

TEST_F(GpibSessionTest, EmptyReadGivesEmptyTextNotANegativeLength) {
    auto driver = connect<BERTQX318>("QX318-GPIB", kQX318);
    // A zero-byte read gives empty text, which fails the number parse: the result is 0 and the
    // message quotes ''.
    visa.nextRead(VI_SUCCESS, "");
    EXPECT_EQ(driver->getSyncThreshold(), 0);
    EXPECT_EQ(messages(), (std::vector<Message>{
                              {"Error in setting sync threshold\r\nType mismatch: '' is not a number", ""}}));
}

TEST_F(GpibSessionTest, FullBufferWarningIsAFailedRead) {
    auto driver = connect<BERTQX318>("QX318-GPIB", kQX318);
    // 200 ones returned with the buffer-full warning count as a failed read, not as a number, so
    // the result is 0 with a "Query Error".
    visa.nextRead(VI_SUCCESS_MAX_CNT, std::string(200, '1'));
    EXPECT_EQ(driver->getSyncThreshold(), 0);
    EXPECT_EQ(messages().at(0), (Message{"Could not get results", "Query Error"}));
}

TEST_F(GpibSessionTest, SendWithoutASessionDoesNotTouchVisa) {
    // The instrument open fails, so there is no session. Later sends report failure without
    // calling VISA, and gating adds its own message after the send's.
    visa.openStatus = VI_ERROR_RSRC_NFOUND;
    BERTQX318 driver(context, model("QX318-GPIB"));
    visa.calls.clear();
    messenger.clear();
    EXPECT_FALSE(driver.setupGatingByError());
    EXPECT_TRUE(visa.calls.empty());
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Could not send: SENSE1:GATE:MODE SINGLE", "Send command Error"},
                                    {"Could Not Set QX318 Single Gating Mode", ""}}));
}

} // namespace
