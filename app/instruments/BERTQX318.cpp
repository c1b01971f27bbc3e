// SPDX-License-Identifier: MIT
// The QX318 tester (error detector QX773) on GPIB: the command set of GpibBERT as it stands.
#include "BERTQX318.h"

bool identifiesQX318(const std::string& idn) {
    return (idn.starts_with("KESTREL-DYNAMIX") || idn.starts_with("CORVANE TECHNOLOGIES")) &&
           idn.find("QX773") != std::string::npos;
}

BERTQX318::BERTQX318(const InstrumentContext& context, const InstrumentModel& model)
    : GpibBERT(context, model,
               {.identifies = identifiesQX318,
                .expectedIdentity = "an identification from CORVANE TECHNOLOGIES or KESTREL-DYNAMIX that "
                                    "names the QX773 error detector"}) {}
