// SPDX-License-Identifier: MIT
// Stand-in for reaching the QX460 through a remote component interface.
#include "BERTQX460.h"

// Nothing is opened, so nothing can fail here; the context is accepted so that every driver is built
// the same way.
BERTQX460::BERTQX460(const InstrumentContext&) {}
