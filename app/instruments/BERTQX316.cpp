// SPDX-License-Identifier: MIT
// The QX316 tester (error detector QX772B) on GPIB.
#include "BERTQX316.h"

#include "NumberFormat.h"

namespace {

// Bit 10 of the questionable-status register flags an alignment that did not succeed.
constexpr int kAlignmentQuestionable = 1024;

} // namespace

bool identifiesQX316(const std::string& idn) {
    return idn.starts_with("KESTREL-DYNAMIX,QX772B");
}

BERTQX316::BERTQX316(const InstrumentContext& context, const InstrumentModel& model)
    : GpibBERT(context, model,
               {.identifies = identifiesQX316,
                .expectedIdentity = "an identification that starts \"KESTREL-DYNAMIX,QX772B\"",
                .frequencyQuery = "FETCH:SENSE2:FREQUENCY?"}) {}

bool BERTQX316::doAutoAlign(double /*BERThreshold: this instrument's eye search takes none*/) {
    if (!beginAlignment(nullptr) || !autoThresholdMode())
        return false;
    // When the status query cannot be sent, the "0" that ended the poll is what gets evaluated.
    const auto statusRegisterClear = [this](std::string& reply) {
        m_context.sleeper.sleepMs(500);
        query("STAT:QUES:COND?", reply);
        return (parseInt16(reply) & kAlignmentQuestionable) == 0;
    };

    return runAlignmentStage({"SENSE1:EYE:TCENTER ONCE",
                              modelText("Could Not Start ", " Clk/Data Auto Align"), 500,
                              "SENSE1:EYE:TCENTER?", 25, 1000, modelText("Failed ", " Clk/Data Auto Align")},
                             statusRegisterClear) &&
           runAlignmentStage({"SENSE1:EYE:ACENTER ONCE", "Could Not Start Zero/One Threshold Auto Align", 500,
                              "SENSE1:EYE:ACENTER?", 25, 5000,
                              modelText("Failed ", " Zero/One Threshold Auto Align")},
                             statusRegisterClear);
}

double BERTQX316::getAccumulatedBER() {
    return plainAccumulatedBER();
}

bool BERTQX316::setSyncThreshold(double) {
    return true;
}

double BERTQX316::getSyncThreshold() {
    return 0;
}
