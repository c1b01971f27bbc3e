// SPDX-License-Identifier: MIT
// The QX316 driver where it differs from the QX318: status-register alignment, a plain accumulation,
// its own frequency query and no sync threshold.
#include "BERTQX316.h"

#include "DriverFixture.h"

namespace {

class BERTQX316Test : public DriverFixture {
protected:
    std::unique_ptr<BERTQX316> bert = connect<BERTQX316>("QX316-GPIB", "KESTREL-DYNAMIX,QX772B,SN3");

    // Scripts replies for an alignment that passes both stages. The gate is closed and auto
    // threshold is accepted. The delay stage answers busy once and then done, the threshold stage
    // is done at its first poll, and every status query gets `status`.
    void scriptAlignment(const std::string& status) {
        visa.answer("SENSE1:GATE:STATE?", {"0"});
        visa.answer("SENSE1:VOLT:ZOTH:AUTO?", {"1"});
        visa.answer("SENSE1:EYE:TCENTER?", {"1", "0"});
        visa.answer("SENSE1:EYE:ACENTER?", {"0"});
        visa.answer("STAT:QUES:COND?", {status});
    }
};

TEST_F(BERTQX316Test, AutoAlignChecksTheStatusRegister) {
    scriptAlignment("0");
    EXPECT_TRUE(bert->doAutoAlign(1e-3));
    // Unlike the QX318, no eye threshold command is sent, and a status-register query follows each
    // stage's last poll where the QX318 queries a status text.
    EXPECT_EQ(visa.writes(), (std::vector<std::string>{
                                 "SENSE1:GATE:STATE?", "SENSE1:SYNC ON", "SENSE1:VOLT:ZOTH:AUTO ON",
                                 "SENSE1:VOLT:ZOTH:AUTO?", "SENSE1:EYE:TCENTER ONCE", "SENSE1:EYE:TCENTER?",
                                 "SENSE1:EYE:TCENTER?", "STAT:QUES:COND?", "SENSE1:EYE:ACENTER ONCE",
                                 "SENSE1:EYE:ACENTER?", "STAT:QUES:COND?"}));
    // The trace runs as follows: 500 ms settling, 1000 ms after the one busy delay poll, 500 ms
    // before that stage's status query, then 500 ms settling and 500 ms before the status query
    // for the threshold stage.
    EXPECT_EQ(sleeper.sleeps(), (std::vector<int>{500, 1000, 500, 500, 500}));
    EXPECT_TRUE(messages().empty());
}

// Each stage polls 25 times, a second apart for the delay and five seconds apart for the threshold,
// after a half-second settling wait; a finished stage waits another half second before the status query.
TEST_F(BERTQX316Test, AutoAlignPollsEachStageItsOwnCountAndPace) {
    scriptAlignment("0");
    visa.answer("SENSE1:EYE:TCENTER?", {"1"});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    // A delay stage that never reports done stops after its 25th poll, and no threshold-stage wait
    // follows, so that stage never runs.
    EXPECT_EQ(sent(visa, "SENSE1:EYE:TCENTER?"), 25);
    std::vector<int> expected{500};
    expected.insert(expected.end(), 25, 1000);
    EXPECT_EQ(sleeper.sleeps(), expected);
    EXPECT_EQ(messages(), (std::vector<Message>{{"Failed QX316 Clk/Data Auto Align", ""}}));

    messenger.clear();
    sleeper.clear();
    visa.calls.clear();
    scriptAlignment("0");
    visa.answer("SENSE1:EYE:ACENTER?", {"1"});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(sent(visa, "SENSE1:EYE:ACENTER?"), 25);
    // The delay stage passes as in the first test (500, 1000, 500), then the threshold stage adds
    // its 500 ms settling wait before its 25 five-second polls.
    expected = {500, 1000, 500, 500};
    expected.insert(expected.end(), 25, 5000);
    EXPECT_EQ(sleeper.sleeps(), expected);
}

TEST_F(BERTQX316Test, StatusBitTenFailsTheStage) {
    // 1023 sets bits 0 to 9 and 2048 sets only bit 11, so neither touches bit 10 and both
    // alignments pass.
    for (const char* status : {"1023", "2048"}) {
        scriptAlignment(status);
        EXPECT_TRUE(bert->doAutoAlign(1e-3)) << status;
    }
    // 1024 is bit 10 alone, and the delay stage's status query already fails on it, so only the
    // Clk/Data message appears.
    scriptAlignment("1024");
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(messages(), (std::vector<Message>{{"Failed QX316 Clk/Data Auto Align", ""}}));
}

// The scripted 1024 is never read because its query is not sent, so the stage judges a status of
// zero and passes.
TEST_F(BERTQX316Test, UnsentStatusQueryEvaluatesTheZero) {
    scriptAlignment("1024");
    visa.failingWrites = {"STAT:QUES:COND?"};
    EXPECT_TRUE(bert->doAutoAlign(1e-3));
}

TEST_F(BERTQX316Test, StatusAbove16BitsOrGarbageRaises) {
    // 40000 lies outside the signed 16-bit range, so parsing the status raises overflow_error
    // instead of failing the stage with a message.
    scriptAlignment("40000");
    EXPECT_THROW(bert->doAutoAlign(1e-3), std::overflow_error);
    // A status reply that is not a number raises invalid_argument.
    scriptAlignment("busy");
    EXPECT_THROW(bert->doAutoAlign(1e-3), std::invalid_argument);
}

TEST_F(BERTQX316Test, ThresholdStageFailure) {
    scriptAlignment("0");
    // The delay stage passes, so the failure message names the threshold stage.
    visa.answer("SENSE1:EYE:ACENTER?", {"1"});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(messages(), (std::vector<Message>{{"Failed QX316 Zero/One Threshold Auto Align", ""}}));
}

TEST_F(BERTQX316Test, FrequencyComesFromItsOwnQuery) {
    // The QX316 reads the rate with FETCH:SENSE2:FREQUENCY? where the QX318 uses SENSE2:FREQ?.
    // 1E+10 Hz gives a 100 ps bit period and so a delay range of -50 to 50 ps.
    visa.answer("FETCH:SENSE2:FREQUENCY?", {"1E+10"});
    visa.answer("SENSE1:EYE:WIDTH?", {"8E-11"});
    visa.answer("INPUT1:DELAY?", {"0"});
    EXPECT_TRUE(takeEyeMeasurements(record, bert->getEyeMeasurements()));
    EXPECT_EQ(visa.writes()[0], "FETCH:SENSE2:FREQUENCY?");
    EXPECT_EQ(record.minDelayPS, -50);
    EXPECT_EQ(record.maxDelayPS, 50);
}

TEST_F(BERTQX316Test, AccumulationReturnsTheTotalEvenWhenZero) {
    visa.answer("SENSE1:GATE:STATE?", {"0"});
    visa.answer("FETCH:SENSE1:ERATIO:TOTAL?", {"0"});
    // A zero total is returned as 0 with no bit-count query, where the QX318 turns it into minus
    // one over the bits counted.
    EXPECT_EQ(bert->getAccumulatedBER(), 0);
    EXPECT_EQ(visa.writes(), (std::vector<std::string>{"SENSE1:GATE:STATE ON", "SENSE1:GATE:STATE?",
                                                       "FETCH:SENSE1:ERATIO:TOTAL?"}));
}

TEST_F(BERTQX316Test, GateStillOpenAfterTheLimitStopsAndFetchesNothing) {
    // With no bit count to decide on, a rule that would take any counts changes nothing.
    bert->decideAccumulationsEarly([](const AccumulationCounts&) { return true; });
    visa.answer("SENSE1:GATE:STATE?", {"1"});
    // With the gate still open at the limit, the driver stops it and returns -1 without fetching a
    // total.
    EXPECT_EQ(bert->getAccumulatedBER(), -1);
    EXPECT_EQ(visa.writes().back(), "SENSE1:GATE:STATE OFF");
    EXPECT_EQ(visa.writes().size(), 6u); // start, four polls, stop
    EXPECT_EQ(sleeper.sleeps(), std::vector<int>(4, 1000));
}

TEST_F(BERTQX316Test, AccumulationHasNoErrorTrap) {
    visa.answer("SENSE1:GATE:STATE?", {"0"});
    visa.answer("FETCH:SENSE1:ERATIO:TOTAL?", {"?"});
    // An unparsable total propagates as invalid_argument instead of the QX318's message and -1
    // result.
    EXPECT_THROW(bert->getAccumulatedBER(), std::invalid_argument);
}

TEST_F(BERTQX316Test, SyncThresholdIsNotTouched) {
    // Setting reports success and reading gives 0, with no bus call made by either.
    EXPECT_TRUE(bert->setSyncThreshold(0.5));
    EXPECT_EQ(bert->getSyncThreshold(), 0);
    EXPECT_TRUE(visa.calls.empty());
}

} // namespace
