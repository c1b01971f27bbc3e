// SPDX-License-Identifier: MIT
// The QX318 tester (error detector QX773) on GPIB: the command set of GpibBERT as it stands.
#include "BERTQX318.h"

namespace {

bool identifiesQX318(const std::string& idn) {
    return (startsWith(idn, "KESTREL-DYNAMIX") || startsWith(idn, "CORVANE TECHNOLOGIES")) &&
           idn.find("QX773") != std::string::npos;
}

} // namespace

const GpibModel& BERTQX318::gpibModel() {
    static const GpibModel model{"QX318",
                                 0.1,
                                 identifiesQX318,
                                 "Error in Initialization of GPIB Connection To QX318 BERT",
                                 "Error in Initialization of QX318 BERT",
                                 "SENSE2:FREQ?",
                                 "an identification from CORVANE TECHNOLOGIES or KESTREL-DYNAMIX that names "
                                 "the QX773 error detector"};
    return model;
}

BERTQX318::BERTQX318(const InstrumentContext& context) : GpibBERT(context, gpibModel()) {}
