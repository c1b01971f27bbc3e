// SPDX-License-Identifier: MIT
// The QX460 tester on GPIB.
#include "BERTQX460GPIB.h"

// Only the start of the *IDN? reply is compared, so any reply that begins with this text matches,
// whatever follows it.
bool identifiesQX460(const std::string& idn) {
    return idn.starts_with("Corvane Technologies, QX460");
}

// Only identification is given here; every other command, reply and timing keeps the default value
// its GpibDialect field is declared with.
BERTQX460GPIB::BERTQX460GPIB(const InstrumentContext& context, const InstrumentModel& model)
    : GpibBERT(context, model,
               {.identifies = identifiesQX460,
                .expectedIdentity = "an identification that starts \"Corvane Technologies, QX460\""}) {}

// One stage instead of GpibBERT's two. beginAlignment writes the eye BER threshold, auto threshold
// mode is not set, and a success reply alone ends the stage because its check always passes.
bool BERTQX460GPIB::doAutoAlign(double BERThreshold) {
    if (!beginAlignment(&BERThreshold))
        return false;
    // The alignment answers CS_SUCCESSFUL or CS_FAILED when it has finished; anything else means it is
    // still running.
    return runAlignmentStage({.start = "SENSE1:EYE:ALIGN:AUTO ONCE",
                              .startFailure = modelText("Could Not Start ", " Auto Align"),
                              .settleMs = 0,
                              .statusQuery = "SENSE1:EYE:ALIGN:AUTO?",
                              .tries = 61,
                              .waitMs = 1000,
                              .failure = modelText("Failed ", " Auto Align"),
                              .success = {"CS_SUCCESSFUL"},
                              .failed = {"CS_FAILED"}},
                             [](std::string&) { return true; });
}

// The range runs from zero to one bit period instead of half a period either side of zero: a 100
// ps period gives 0 to 100 rather than -50 to 50.
void BERTQX460GPIB::delayRange(double bitPeriodPS, EyeMeasurements& eye) const {
    delayRangeFromZero(bitPeriodPS, eye);
}
