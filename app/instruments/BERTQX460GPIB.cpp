// SPDX-License-Identifier: MIT
// The QX460 tester on GPIB.
#include "BERTQX460GPIB.h"

#include "NumberFormat.h"

namespace {

constexpr GpibDialect kDialect{identifiesQX460, "SENSE2:FREQ?",
                               "an identification that starts \"Corvane Technologies, QX460\""};

} // namespace

bool identifiesQX460(const std::string& idn) {
    return idn.starts_with("Corvane Technologies, QX460");
}

BERTQX460GPIB::BERTQX460GPIB(const InstrumentContext& context, const InstrumentModel& model)
    : GpibBERT(context, model, kDialect) {}

bool BERTQX460GPIB::doAutoAlign(double BERThreshold) {
    if (!beginAlignment(&BERThreshold))
        return false;
    if (!session().write("SENSE1:EYE:ALIGN:AUTO ONCE")) {
        message(modelText("Could Not Start ", " Auto Align"));
        return false;
    }
    // The alignment answers CS_SUCCESSFUL or CS_FAILED when it has finished; anything else means it is
    // still running.
    bool aligned = false;
    for (int i = 0; i < 61; ++i) {
        const std::string reply = session().poll("SENSE1:EYE:ALIGN:AUTO?");
        if (reply == "CS_SUCCESSFUL") {
            aligned = true;
            break;
        }
        if (reply == "CS_FAILED")
            break;
        m_context.sleeper.sleepMs(1000);
    }
    if (!aligned) {
        message(modelText("Failed ", " Auto Align"));
        return false;
    }
    return true;
}

void BERTQX460GPIB::delayRange(double bitPeriodPS, EyeMeasurements& eye) const {
    eye.minDelayPS = 0;
    eye.maxDelayPS = toInt16(bitPeriodPS);
}
