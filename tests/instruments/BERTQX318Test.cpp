// SPDX-License-Identifier: MIT
// The QX318 driver, command for command, message for message, sleep for sleep.
#include "BERTQX318.h"

#include "DriverFixture.h"
#include "InstrumentSilent.h"

namespace {

class BERTQX318Test : public DriverFixture {
protected:
    std::unique_ptr<BERTQX318> bert = connect<BERTQX318>("QX318-GPIB", "CORVANE TECHNOLOGIES,QX773A,SN1,FW1");

    // Scripts replies for an alignment in which every step passes. The gate is closed and auto
    // threshold is accepted. The delay stage is busy for two polls and the threshold stage for
    // one. Each stage's status text is the one that stage's check needs, and a stage is done when
    // its poll answers 0.
    void scriptAlignment() {
        visa.answer("SENSE1:GATE:STATE?", {"0"});
        visa.answer("SENSE1:VOLT:ZOTH:AUTO?", {"1"});
        visa.answer("SENSE1:EYE:TCENTER?", {"1", "1", "0"});
        visa.answer("SENSE1:EYE:ACENTER?", {"1", "0"});
        visa.answer("SENSE1:EYE:STEXT?",
                    {"clock to data input delay aligned", "0/1 data input threshold centered"});
    }
};

TEST_F(BERTQX318Test, AutoAlignSequence) {
    scriptAlignment();
    // The threshold 1e-3 is sent as 0.001 right after sync mode and before auto threshold is
    // turned on. Each stage's start is followed by its polls and then one status-text query.
    EXPECT_TRUE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(visa.writes(), (std::vector<std::string>{
                                 "SENSE1:GATE:STATE?", "SENSE1:SYNC ON", "SENSE1:EYE:THR 0.001",
                                 "SENSE1:VOLT:ZOTH:AUTO ON", "SENSE1:VOLT:ZOTH:AUTO?",
                                 "SENSE1:EYE:TCENTER ONCE", "SENSE1:EYE:TCENTER?", "SENSE1:EYE:TCENTER?",
                                 "SENSE1:EYE:TCENTER?", "SENSE1:EYE:STEXT?", "SENSE1:EYE:ACENTER ONCE",
                                 "SENSE1:EYE:ACENTER?", "SENSE1:EYE:ACENTER?", "SENSE1:EYE:STEXT?"}));
    // Two one-second waits follow the busy delay polls and one five-second wait follows the busy
    // threshold poll. Unlike the QX316, there are no settling waits.
    EXPECT_EQ(sleeper.sleeps(), (std::vector<int>{1000, 1000, 5000}));
    EXPECT_TRUE(messages().empty());
}

TEST_F(BERTQX318Test, AutoAlignRefusesDuringAGatedMeasurement) {
    // An open gate ends the alignment after the gate query, with a false result and the single
    // message below.
    visa.answer("SENSE1:GATE:STATE?", {"1"});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Failed - QX318 ED currently performing a gated measurement", ""}}));
}

TEST_F(BERTQX318Test, AutoAlignGoesOnWhenTheGateQueryCannotBeSent) {
    scriptAlignment();
    // A gate query that cannot be sent is shown, and the alignment goes on to the threshold
    // command. 1e-6 is formatted as 1E-06, the third write.
    visa.failingWrites = {"SENSE1:GATE:STATE?"};
    EXPECT_TRUE(bert->doAutoAlign(1e-6));
    EXPECT_EQ(visa.writes()[2], "SENSE1:EYE:THR 1E-06");
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Could not send: SENSE1:GATE:STATE?", "Send command Error"}}));
}

struct AlignFailure {
    const char* name;
    std::string failingWrite; // a command that cannot be sent, or empty
    std::string query, reply; // a scripted reply that overrides the good one, or empty
    // The full message list expected, in order, each as text and title.
    std::vector<Message> messages;
};

// Lets gtest name a failing parameter by its name rather than by its bytes.
void PrintTo(const AlignFailure& p, std::ostream* out) {
    *out << p.name;
}

class BERTQX318AlignFailure : public BERTQX318Test, public testing::WithParamInterface<AlignFailure> {};

TEST_P(BERTQX318AlignFailure, StopsWithItsMessage) {
    scriptAlignment();
    // Applied after scriptAlignment, so the one failing write or scripted reply replaces a single
    // step of an otherwise passing run.
    if (!GetParam().failingWrite.empty())
        visa.failingWrites = {GetParam().failingWrite};
    if (!GetParam().query.empty())
        visa.answer(GetParam().query, {GetParam().reply});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(messages(), GetParam().messages);
}

// A send failure gives two messages, the bus layer's "Could not send" and the step's own, while a
// reply that fails a check gives only the step's. ClockDataStatusText lacks "aligned", so that
// stage fails although its polls reach done. ThresholdNeverDone keeps answering 2, never the done
// reply 0.
INSTANTIATE_TEST_SUITE_P(
    Branches, BERTQX318AlignFailure,
    testing::Values(
        AlignFailure{"SyncMode",
                     "SENSE1:SYNC ON",
                     "",
                     "",
                     {{"Could not send: SENSE1:SYNC ON", "Send command Error"},
                      {"Could Not Set QX318 sync mode to auto", ""}}},
        AlignFailure{"Threshold",
                     "SENSE1:EYE:THR 0.001",
                     "",
                     "",
                     {{"Could not send: SENSE1:EYE:THR 0.001", "Send command Error"},
                      {"Could Not Set QX318 Eye BER Threshold for autoalign to: 0.001", ""}}},
        AlignFailure{"AutoThresholdRefused",
                     "",
                     "SENSE1:VOLT:ZOTH:AUTO?",
                     "0",
                     {{"Could Not Put QX318 In Auto Threshold Mode", ""}}},
        AlignFailure{"ClockDataStart",
                     "SENSE1:EYE:TCENTER ONCE",
                     "",
                     "",
                     {{"Could not send: SENSE1:EYE:TCENTER ONCE", "Send command Error"},
                      {"Could Not Start QX318 Clk/Data Auto Align", ""}}},
        AlignFailure{"ClockDataStatusText",
                     "",
                     "SENSE1:EYE:STEXT?",
                     "clock to data input delay",
                     {{"Failed QX318 Clk/Data Auto Align", ""}}},
        AlignFailure{
            "ClockDataNeverDone", "", "SENSE1:EYE:TCENTER?", "1", {{"Failed QX318 Clk/Data Auto Align", ""}}},
        AlignFailure{"ThresholdStart",
                     "SENSE1:EYE:ACENTER ONCE",
                     "",
                     "",
                     {{"Could not send: SENSE1:EYE:ACENTER ONCE", "Send command Error"},
                      {"Could Not Start Zero/One Threshold Auto Align", ""}}},
        AlignFailure{"ThresholdNeverDone",
                     "",
                     "SENSE1:EYE:ACENTER?",
                     "2",
                     {{"Failed QX318 Zero/One Threshold Auto Align", ""}}}),
    [](const auto& p) { return p.param.name; });

TEST_F(BERTQX318Test, AutoAlignWithoutAnswersPollsItsLimits) {
    // Only the gate and the delay stage are scripted. A delay stage stuck at busy waits 61 times,
    // a second apart, before the alignment fails.
    visa.answer("SENSE1:GATE:STATE?", {"0"});
    visa.answer("SENSE1:EYE:TCENTER?", {"1"});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(sleeper.sleeps(), std::vector<int>(61, 1000));

    sleeper.clear();
    // Now the delay stage is done at once, so every wait belongs to the threshold stage stuck at
    // busy: 25 of them, five seconds apart.
    visa.answer("SENSE1:EYE:TCENTER?", {"0"});
    visa.answer("SENSE1:EYE:STEXT?", {"clock to data input delay aligned, 3 ps"}); // longer text is fine
    visa.answer("SENSE1:EYE:ACENTER?", {"1"});
    EXPECT_FALSE(bert->doAutoAlign(1e-3));
    EXPECT_EQ(sleeper.sleeps(), std::vector<int>(25, 5000));
}

// A poll the instrument does not take, or does not answer, ends the operation at once, with one message
// for the silence, shown by whoever reports the failure: a silent instrument is not polled until the tries
// run out (61 of them, at up to 5 s each on a real bus).
TEST_F(BERTQX318Test, APollThatIsNotTakenOrAnsweredEndsTheOperation) {
    // A gate poll that gets no answer: the accumulation is no reading at all.
    EXPECT_THROW(
        try { bert->getAccumulatedBER(); } catch (const InstrumentSilent& e) {
            // The text names the session's resource and time-out, while the session message
            // travels with the exception to whoever reports it.
            EXPECT_STREQ(e.what(), "The instrument did not answer (GPIB0::17::INSTR, 5 s)");
            EXPECT_EQ(e.sessionMessage(), "Could not get results"); // for the one message of the fault
            throw;
        },
        InstrumentSilent);
    // The gate is polled only once and never waited on, since the first silent poll ends the
    // operation.
    EXPECT_EQ(sent(visa, "SENSE1:GATE:STATE?"), 1);
    EXPECT_TRUE(messages().empty()); // the one who reports the fault shows it
    EXPECT_TRUE(sleeper.sleeps().empty());

    // Still silent: a further operation adds no message of the session's; an answer ends the silence.
    messenger.clear();
    // The instrument is still silent: the next operation throws again without adding a message.
    EXPECT_THROW(bert->getSyncThreshold(), InstrumentSilent);
    EXPECT_TRUE(messages().empty());
    visa.answer("SENSE1:SYNC:THR?", {"1E-03"});
    // Once a reply is scripted, the same driver reads it as usual.
    EXPECT_EQ(bert->getSyncThreshold(), 1e-3);

    scriptAlignment();
    // A poll in the delay stage's loop that cannot be sent throws at once. This differs from the
    // one-shot gate and auto-threshold queries, whose send failures are only shown.
    visa.failingWrites = {"SENSE1:EYE:TCENTER?"};
    EXPECT_THROW(bert->doAutoAlign(1e-3), InstrumentSilent);
    EXPECT_EQ(sent(visa, "SENSE1:EYE:TCENTER?"), 1);
    EXPECT_TRUE(messages().empty());
}

// The read after the failed send fails too, without a second message for the same silence.
TEST_F(BERTQX318Test, AutoThresholdQueryIsReadEvenWhenItCannotBeSent) {
    scriptAlignment();
    visa.failingWrites = {"SENSE1:VOLT:ZOTH:AUTO?"};
    visa.answer("SENSE1:VOLT:ZOTH:AUTO?", {"0"}); // never read: the reply is empty, not "0"
    EXPECT_TRUE(bert->doAutoAlign(1e-3));
    // All three delay polls happen, so the empty auto-threshold reply did not fail the alignment.
    EXPECT_EQ(sent(visa, "SENSE1:EYE:TCENTER?"), 3);
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Could not send: SENSE1:VOLT:ZOTH:AUTO?", "Send command Error"}}));
}

TEST_F(BERTQX318Test, EyeMeasurementsAt10GHz) {
    visa.answer("SENSE2:FREQ?", {"1E+10"});
    visa.answer("SENSE1:EYE:WIDTH?", {"8.47E-11"});
    visa.answer("INPUT1:DELAY?", {"1.5E-12"});
    EXPECT_TRUE(takeEyeMeasurements(record, bert->getEyeMeasurements()));
    EXPECT_EQ(record.Frequency, 1e10);
    // 1E+10 Hz gives a 100 ps bit period, and the delay range is half a period either side of
    // zero, -50 to 50 ps.
    EXPECT_EQ(record.bitPeriodPS, 100);
    EXPECT_EQ(record.minDelayPS, -50);
    EXPECT_EQ(record.maxDelayPS, 50);
    // Width and center are read in seconds and given in ps: 8.47E-11 becomes 84.7 and 1.5E-12
    // becomes 1.5.
    EXPECT_DOUBLE_EQ(record.EyeWidth, 84.7);
    EXPECT_DOUBLE_EQ(record.EyeCenter, 1.5);
    // The start edges are the center less and plus half the width: 1.5 - 42.35 and 1.5 + 42.35 =
    // 43.85.
    EXPECT_DOUBLE_EQ(record.leftStartPS, 1.5 - 42.35);
    EXPECT_DOUBLE_EQ(record.rightStartPS, 43.85);
    // The eye crossing is the center less half a bit period: 1.5 - 50 = -48.5.
    EXPECT_DOUBLE_EQ(record.eyeCrossingPS, -48.5);
}

TEST_F(BERTQX318Test, EyeMeasurementsWithManualEdgesReadOnlyTheFrequency) {
    // With manual start edges only the frequency is queried and the record's eye width stays as
    // set. 2.5E+09 Hz gives a 400 ps period and so a minimum delay of -200 ps.
    record.setup.manualStartEdges = true;
    record.EyeWidth = 60;
    visa.answer("SENSE2:FREQ?", {"2.5E+09"});
    EXPECT_TRUE(takeEyeMeasurements(record, bert->getEyeMeasurements()));
    EXPECT_EQ(visa.writes(), std::vector<std::string>{"SENSE2:FREQ?"});
    EXPECT_EQ(record.minDelayPS, -200);
    EXPECT_EQ(record.EyeWidth, 60);
}

TEST_F(BERTQX318Test, EyeMeasurementsRejectAZeroFrequency) {
    visa.answer("SENSE2:FREQ?", {"0"});
    // A zero frequency is reported and refused, and the record's frequency stays at 0.
    EXPECT_FALSE(takeEyeMeasurements(record, bert->getEyeMeasurements()));
    EXPECT_EQ(messages(), (std::vector<Message>{{"invalid frequency: 0", ""}}));
    EXPECT_EQ(record.Frequency, 0);
}

TEST_F(BERTQX318Test, EyeMeasurementsRaiseOnGarbageAndOverflow) {
    visa.answer("SENSE2:FREQ?", {"fast"});
    // A frequency that is not a number raises invalid_argument rather than a message.
    EXPECT_THROW(bert->getEyeMeasurements(), std::invalid_argument);
    visa.answer("SENSE2:FREQ?", {"1E+07"}); // half a period of 50000 ps does not fit 16 bits
    EXPECT_THROW(bert->getEyeMeasurements(), std::overflow_error);
}

TEST_F(BERTQX318Test, DeltaBerWithinOnePicosecond) {
    visa.answer("INPUT1:DELAY?", {"-4.09E-11"}); // 0.1 ps off -41 ps
    visa.answer("FETCH:SENSE1:ERATIO:DELTA?", {"2.5E-06"});
    // -41 ps is sent in seconds as -4.1E-11. The readback of -40.9 ps lies within 1 ps, so the
    // delta ratio is fetched, with one 500 ms wait in the run.
    EXPECT_EQ(bert->getDeltaBER(-41), 2.5e-6);
    EXPECT_EQ(visa.writes(), (std::vector<std::string>{"INPUT1:DELAY -4.1E-11", "INPUT1:DELAY?",
                                                       "FETCH:SENSE1:ERATIO:DELTA?"}));
    EXPECT_EQ(sleeper.sleeps(), std::vector<int>{500});
}

TEST_F(BERTQX318Test, DeltaBerReadbackTolerance) {
    visa.answer("FETCH:SENSE1:ERATIO:DELTA?", {"1E-05"});
    visa.answer("INPUT1:DELAY?", {"1.09E-11"}); // 0.9 ps from 10 ps
    EXPECT_EQ(bert->getDeltaBER(10), 1e-5);
    visa.answer("INPUT1:DELAY?", {"1.11E-11"}); // 1.1 ps
    // 1.1 ps off fails the check: the result is -1, and the message gives the delay in the form
    // sent, 1E-11.
    EXPECT_EQ(bert->getDeltaBER(10), -1);
    EXPECT_EQ(messages(), (std::vector<Message>{{"unable to set QX318 data input delay to: 1E-11", ""}}));
}

TEST_F(BERTQX318Test, DeltaBerWhenTheDelayCannotBeSent) {
    visa.failingWrites = {"INPUT1:DELAY 1E-11"};
    // A delay that cannot be sent returns -1 before any wait is made.
    EXPECT_EQ(bert->getDeltaBER(10), -1);
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Could not send: INPUT1:DELAY 1E-11", "Send command Error"}}));
    EXPECT_TRUE(sleeper.sleeps().empty());
}

TEST_F(BERTQX318Test, AccumulatedBerWaitsForTheGate) {
    // Two open-gate replies mean two one-second waits before the closed one. A nonzero total is
    // returned as read, with no bit-count query.
    visa.answer("SENSE1:GATE:STATE?", {"1", "1", "0"});
    visa.answer("FETCH:SENSE1:ERATIO:TOTAL?", {"3.2E-10"});
    EXPECT_EQ(bert->getAccumulatedBER(), 3.2e-10);
    EXPECT_EQ(visa.writes(),
              (std::vector<std::string>{"SENSE1:GATE:STATE ON", "SENSE1:GATE:STATE?", "SENSE1:GATE:STATE?",
                                        "SENSE1:GATE:STATE?", "FETCH:SENSE1:ERATIO:TOTAL?"}));
    EXPECT_EQ(sleeper.sleeps(), (std::vector<int>{1000, 1000}));
}

TEST_F(BERTQX318Test, AccumulatedBerWithoutErrorsIsMinusOneOverBits) {
    record.setup.maxAccumTimeSec = 0; // one poll, then stop
    visa.answer("SENSE1:GATE:STATE?", {"1"});
    visa.answer("FETCH:SENSE1:ERATIO:TOTAL?", {"0"});
    visa.answer("FETCH:SENSE2:BCOUNT?", {"2E12"});
    // A zero total with 2E12 bits counted becomes -1 / 2E12 = -5e-13. The gate was still open at
    // the limit, so it is stopped before the fetch.
    EXPECT_DOUBLE_EQ(bert->getAccumulatedBER(), -5e-13);
    EXPECT_EQ(visa.writes(),
              (std::vector<std::string>{"SENSE1:GATE:STATE ON", "SENSE1:GATE:STATE?", "SENSE1:GATE:STATE OFF",
                                        "FETCH:SENSE1:ERATIO:TOTAL?", "FETCH:SENSE2:BCOUNT?"}));
    EXPECT_EQ(sleeper.sleeps(), std::vector<int>{1000});
}

// With a rule to decide by, each poll after the first reads the counts so far; the first that the rule
// takes stops the gate there and the reading reports the counts it was decided on. A QX316, with no bit
// count, ignores the rule.
TEST_F(BERTQX318Test, AnAccumulationStopsAtThePollWhoseCountsDecideIt) {
    // The rule is asked after the second and third polls: 1E-10 × 1E10 and 5E-11 × 2E10 each make
    // one error. The second ask, at 2E10 bits, is taken, so the gate is stopped and the counts are
    // fetched once more.
    std::vector<AccumulationCounts> asked;
    bert->decideAccumulationsEarly([&](const AccumulationCounts& c) {
        asked.push_back(c);
        return c.bits >= 2e10;
    });
    visa.answer("SENSE1:GATE:STATE?", {"1", "1", "1"});
    visa.answer("FETCH:SENSE1:ERATIO:TOTAL?", {"1E-10", "5E-11", "4E-11"});
    visa.answer("FETCH:SENSE2:BCOUNT?", {"1E10", "2E10", "2.5E10"});
    // The reading is the total fetched after the stop, 4E-11. The decision holds those final
    // counts, 4E-11 × 2.5E10 = 1 error over 2.5E10 bits.
    EXPECT_EQ(bert->getAccumulatedBER(), 4e-11);
    EXPECT_EQ(visa.writes(),
              (std::vector<std::string>{"SENSE1:GATE:STATE ON", "SENSE1:GATE:STATE?", "SENSE1:GATE:STATE?",
                                        "FETCH:SENSE1:ERATIO:TOTAL?", "FETCH:SENSE2:BCOUNT?",
                                        "SENSE1:GATE:STATE?", "FETCH:SENSE1:ERATIO:TOTAL?",
                                        "FETCH:SENSE2:BCOUNT?", "SENSE1:GATE:STATE OFF",
                                        "FETCH:SENSE1:ERATIO:TOTAL?", "FETCH:SENSE2:BCOUNT?"}));
    // There are waits only between gate polls, two for three polls, and none after the rule
    // decides.
    EXPECT_EQ(sleeper.sleeps(), (std::vector<int>{1000, 1000}));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].errors, 1);
    EXPECT_EQ(asked[1].errors, 1);
    ASSERT_TRUE(bert->lastEarlyDecision());
    EXPECT_EQ(bert->lastEarlyDecision()->errors, 1);
    EXPECT_EQ(bert->lastEarlyDecision()->bits, 2.5e10);

    // A gate that closes by itself is the reading as before, decided by nothing.
    visa.calls.clear();
    // The rule stays set, but the gate closes at the second poll, so no counts are fetched between
    // polls and no decision is left.
    visa.answer("SENSE1:GATE:STATE?", {"1", "0"});
    visa.answer("FETCH:SENSE1:ERATIO:TOTAL?", {"3E-9"});
    EXPECT_EQ(bert->getAccumulatedBER(), 3e-9);
    EXPECT_EQ(visa.writes(), (std::vector<std::string>{"SENSE1:GATE:STATE ON", "SENSE1:GATE:STATE?",
                                                       "SENSE1:GATE:STATE?", "FETCH:SENSE1:ERATIO:TOTAL?"}));
    EXPECT_FALSE(bert->lastEarlyDecision());
}

struct AccumulationFailure {
    const char* name;
    std::string failingWrite;
    std::string total, bits;
    std::vector<Message> messages;
};

void PrintTo(const AccumulationFailure& p, std::ostream* out) {
    *out << p.name;
}

class BERTQX318AccumulationFailure : public BERTQX318Test,
                                     public testing::WithParamInterface<AccumulationFailure> {};

// The gate is closed at the first poll, so the cases differ only in their two replies and the one
// write that fails.
TEST_P(BERTQX318AccumulationFailure, ReturnsMinusOne) {
    visa.answer("SENSE1:GATE:STATE?", {"0"});
    visa.answer("FETCH:SENSE1:ERATIO:TOTAL?", {GetParam().total});
    visa.answer("FETCH:SENSE2:BCOUNT?", {GetParam().bits});
    if (!GetParam().failingWrite.empty())
        visa.failingWrites = {GetParam().failingWrite};
    EXPECT_EQ(bert->getAccumulatedBER(), -1);
    EXPECT_EQ(messages(), GetParam().messages);
}

// Bits are fetched only after a zero total, so FetchBits and NoBits set the total to 0. Zero bits
// cannot give minus one over the bits and are reported as not fetched. A garbled total is shown
// with the parse error inside the message.
INSTANTIATE_TEST_SUITE_P(
    Branches, BERTQX318AccumulationFailure,
    testing::Values(AccumulationFailure{"Start",
                                        "SENSE1:GATE:STATE ON",
                                        "1E-9",
                                        "1",
                                        {{"Could not send: SENSE1:GATE:STATE ON", "Send command Error"},
                                         {"Could Not Start QX318 Gating", ""}}},
                    AccumulationFailure{"FetchBer",
                                        "FETCH:SENSE1:ERATIO:TOTAL?",
                                        "1E-9",
                                        "1",
                                        {{"Could not send: FETCH:SENSE1:ERATIO:TOTAL?", "Send command Error"},
                                         {"Could Not Fetch QX318 Accumulated BER", ""}}},
                    AccumulationFailure{"FetchBits",
                                        "FETCH:SENSE2:BCOUNT?",
                                        "0",
                                        "1",
                                        {{"Could not send: FETCH:SENSE2:BCOUNT?", "Send command Error"},
                                         {"Could Not Fetch QX318 Accumulated bits", ""}}},
                    AccumulationFailure{
                        "NoBits", "", "0", "0", {{"Could Not Fetch QX318 Accumulated bits", ""}}},
                    AccumulationFailure{
                        "Garbage",
                        "",
                        "n/a",
                        "0",
                        {{"Error in getting Accumulated BER\r\nType mismatch: 'n/a' is not a number", ""}}}),
    [](const auto& p) { return p.param.name; });

TEST_F(BERTQX318Test, AccumulationStopFailureIsShownAndTheFetchGoesOn) {
    // A one-second limit with the gate always open gives two one-second waits, then a stop that
    // cannot be sent. Both messages are shown, and the total is still fetched and returned.
    record.setup.maxAccumTimeSec = 1;
    visa.answer("SENSE1:GATE:STATE?", {"1"});
    visa.failingWrites = {"SENSE1:GATE:STATE OFF"};
    visa.answer("FETCH:SENSE1:ERATIO:TOTAL?", {"4E-12"});
    EXPECT_EQ(bert->getAccumulatedBER(), 4e-12);
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Could not send: SENSE1:GATE:STATE OFF", "Send command Error"},
                                    {"Could Not Stop QX318 Gating", ""}}));
    EXPECT_EQ(sleeper.sleeps(), (std::vector<int>{1000, 1000}));
}

TEST_F(BERTQX318Test, GatingByError) {
    // The setup's error count, 100, is sent as the gate period after single mode and error manner.
    record.setup.errorsPerPoint = 100;
    EXPECT_TRUE(bert->setupGatingByError());
    EXPECT_EQ(visa.writes(), (std::vector<std::string>{"SENSE1:GATE:MODE SINGLE", "SENSE1:GATE:MANNER ERR",
                                                       "SENSE1:GATE:PERIOD:ERR 100"}));
    // A failing period write makes setup fail, and the last message names the error count it could
    // not set.
    visa.failingWrites = {"SENSE1:GATE:PERIOD:ERR 100"};
    messenger.clear();
    EXPECT_FALSE(bert->setupGatingByError());
    EXPECT_EQ(messages().back(), (Message{"Could Not Set QX318 Gating By Error Number To: 100", ""}));
    // A failing manner write also fails setup, with its own message shown last.
    visa.failingWrites = {"SENSE1:GATE:MANNER ERR"};
    EXPECT_FALSE(bert->setupGatingByError());
    EXPECT_EQ(messages().back(), (Message{"Could Not Set QX318 Gating By Error", ""}));
}

TEST_F(BERTQX318Test, SyncThresholdIsSetAndReadBack) {
    // The readback +1.00000000E-03 is compared as a number and matches 0.001. There is a 200 ms
    // wait between the set and the readback.
    visa.answer("SENSE1:SYNC:THR?", {"+1.00000000E-03"});
    EXPECT_TRUE(bert->setSyncThreshold(0.001));
    EXPECT_EQ(visa.writes(), (std::vector<std::string>{"SENSE1:SYNC:THR 0.001", "SENSE1:SYNC:THR?"}));
    EXPECT_EQ(sleeper.sleeps(), std::vector<int>{200});

    // A readback of another value, a non-number and an unsent command each fail, giving in that
    // order the four messages below. Only the unsent command gives two.
    visa.answer("SENSE1:SYNC:THR?", {"1E-04"});
    EXPECT_FALSE(bert->setSyncThreshold(0.001));
    visa.answer("SENSE1:SYNC:THR?", {"high"});
    EXPECT_FALSE(bert->setSyncThreshold(0.001));
    visa.failingWrites = {"SENSE1:SYNC:THR 0.001"};
    EXPECT_FALSE(bert->setSyncThreshold(0.001));
    EXPECT_EQ(messages(),
              (std::vector<Message>{
                  {"unable to set QX318 sync threshold to: 0.001", ""},
                  {"Error in setting sync threshold\r\nType mismatch: 'high' is not a number", ""},
                  {"Could not send: SENSE1:SYNC:THR 0.001", "Send command Error"},
                  {"Could Not Set QX318 Sync Threshold to: 0.001", ""}}));
}

TEST_F(BERTQX318Test, SyncThresholdReadFailureGivesZero) {
    visa.answer("SENSE1:SYNC:THR?", {"1E-05"});
    EXPECT_EQ(bert->getSyncThreshold(), 1e-5);
    visa.failingWrites = {"SENSE1:SYNC:THR?"};
    // A readback query that cannot be sent is parsed as an empty reply: the result is 0 and the
    // message quotes ''.
    EXPECT_EQ(bert->getSyncThreshold(), 0);
    EXPECT_EQ(messages().back(),
              (Message{"Error in setting sync threshold\r\nType mismatch: '' is not a number", ""}));
}

} // namespace
