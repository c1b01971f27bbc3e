// SPDX-License-Identifier: MIT
// The QX460 tester on GPIB.
#include "BERTQX460GPIB.h"

#include "NumberFormat.h"

namespace {

bool identifiesQX460(const std::string& idn) {
    return startsWith(idn, "Corvane Technologies, QX460");
}

} // namespace

const GpibModel& BERTQX460GPIB::gpibModel() {
    static const GpibModel model{"QX460",
                                 0.02,
                                 identifiesQX460,
                                 "Error in Initialization of GPIB Connection To QX460 BERT",
                                 "Error in Initialization of QX460 BERT",
                                 "SENSE2:FREQ?",
                                 "an identification that starts \"Corvane Technologies, QX460\""};
    return model;
}

BERTQX460GPIB::BERTQX460GPIB(const InstrumentContext& context) : GpibBERT(context, gpibModel()) {}

bool BERTQX460GPIB::doAutoAlign(double BERThreshold) {
    if (!beginAlignment(&BERThreshold))
        return false;
    if (!session().write("SENSE1:EYE:ALIGN:AUTO ONCE")) {
        message("Could Not Start QX460 Auto Align");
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
        message("Failed QX460 Auto Align");
        return false;
    }
    return true;
}

void BERTQX460GPIB::setDelayRange(double bitPeriodPS) {
    m_context.record.minDelayPS = 0;
    m_context.record.maxDelayPS = toInt16(bitPeriodPS);
}
