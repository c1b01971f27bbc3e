// SPDX-License-Identifier: MIT
// The QX460 driver where it differs from the QX318: one combined alignment and a delay range from 0.
#include "BERTQX460GPIB.h"

#include "DriverFixture.h"
#include "InstrumentSilent.h"

namespace {

class BERTQX460GPIBTest : public DriverFixture {
protected:
    std::unique_ptr<BERTQX460GPIB> bert =
        connect<BERTQX460GPIB>("QX460-GPIB", "Corvane Technologies, QX460,SN2");

    // Only the gate is scripted, as closed, so alignment gets past its gated-measurement check.
    void scriptStart() { visa.answer("SENSE1:GATE:STATE?", {"0"}); }
};

TEST_F(BERTQX460GPIBTest, AutoAlignPollsUntilSuccessful) {
    scriptStart();
    // One ALIGN:AUTO ONCE replaces the QX318's two stages. Its query is polled a second apart
    // until CS_SUCCESSFUL, so two running replies give two waits.
    visa.answer("SENSE1:EYE:ALIGN:AUTO?", {"CS_RUNNING", "CS_RUNNING", "CS_SUCCESSFUL"});
    EXPECT_TRUE(bert->doAutoAlign(1e-4));
    EXPECT_EQ(visa.writes(),
              (std::vector<std::string>{"SENSE1:GATE:STATE?", "SENSE1:SYNC ON", "SENSE1:EYE:THR 0.0001",
                                        "SENSE1:EYE:ALIGN:AUTO ONCE", "SENSE1:EYE:ALIGN:AUTO?",
                                        "SENSE1:EYE:ALIGN:AUTO?", "SENSE1:EYE:ALIGN:AUTO?"}));
    EXPECT_EQ(sleeper.sleeps(), (std::vector<int>{1000, 1000}));
    EXPECT_TRUE(messages().empty());
}

TEST_F(BERTQX460GPIBTest, FailedAlignmentEndsAtOnce) {
    scriptStart();
    // CS_FAILED fails at the first poll, without waiting.
    visa.answer("SENSE1:EYE:ALIGN:AUTO?", {"CS_FAILED"});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_TRUE(sleeper.sleeps().empty());
    EXPECT_EQ(messages(), (std::vector<Message>{{"Failed QX460 Auto Align", ""}}));
}

TEST_F(BERTQX460GPIBTest, SuccessWithTrailingBlankIsNotRecognised) {
    scriptStart();
    // The success reply must match exactly: with a trailing blank it is never taken as success,
    // and all 61 one-second waits pass.
    visa.answer("SENSE1:EYE:ALIGN:AUTO?", {"CS_SUCCESSFUL "});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(sleeper.sleeps(), std::vector<int>(61, 1000));
}

// Its own alignment loop ends at the first poll that gets no answer, as the shared polls do.
TEST_F(BERTQX460GPIBTest, AnUnansweredPollEndsTheAlignment) {
    scriptStart();
    EXPECT_THROW(bert->doAutoAlign(1e-3), InstrumentSilent);
    // With no reply scripted for the alignment poll, the first poll throws and nothing is waited
    // on.
    EXPECT_EQ(sent(visa, "SENSE1:EYE:ALIGN:AUTO?"), 1);
    EXPECT_TRUE(sleeper.sleeps().empty());
    EXPECT_TRUE(messages().empty()); // carried by the exception to the one message of the fault
}

TEST_F(BERTQX460GPIBTest, AlignmentMessagesNameTheQX460) {
    // The gate-open refusal and the start failure both give messages that name the QX460.
    visa.answer("SENSE1:GATE:STATE?", {"1"});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    scriptStart();
    visa.failingWrites = {"SENSE1:EYE:ALIGN:AUTO ONCE"};
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Failed - QX460 ED currently performing a gated measurement", ""},
                                    {"Could not send: SENSE1:EYE:ALIGN:AUTO ONCE", "Send command Error"},
                                    {"Could Not Start QX460 Auto Align", ""}}));
}

TEST_F(BERTQX460GPIBTest, DelayRangeIsOneBitPeriodFromZero) {
    // 1E+10 Hz gives a 100 ps period and a range of 0 to 100 ps. The crossing is the 51 ps delay
    // less half a period, 1 ps.
    visa.answer("SENSE2:FREQ?", {"1E+10"});
    visa.answer("SENSE1:EYE:WIDTH?", {"8E-11"});
    visa.answer("INPUT1:DELAY?", {"5.1E-11"});
    EXPECT_TRUE(takeEyeMeasurements(record, bert->getEyeMeasurements()));
    EXPECT_EQ(record.minDelayPS, 0);
    EXPECT_EQ(record.maxDelayPS, 100);
    EXPECT_DOUBLE_EQ(record.eyeCrossingPS, 1);

    visa.answer("SENSE2:FREQ?", {"3E+07"}); // 33333 ps does not fit 16 bits
    EXPECT_THROW(bert->getEyeMeasurements(), std::overflow_error);
}

} // namespace
