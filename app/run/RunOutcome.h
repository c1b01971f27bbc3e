// SPDX-License-Identifier: MIT
// How a run ended, as the session tells it: every front end and the store decide by this, never by the
// text of a message.
#pragma once

#include "ResultStore.h"

#include <string>

enum class RunEnd {
    Done,      // both edges measured as planned (the figures may still be too few to fit)
    Stopped,   // the user stopped it; what it measured until then is kept and fitted
    Failed,    // a fault of the instrument or of the run ended it, or lost a reading on the way
    Abandoned, // given up where it stood (a second interrupt, a request to end the program)
};

struct RunOutcome {
    RunEnd end = RunEnd::Done;
    // Why a failed or abandoned run ended: what the log keeps under "runFault:". Empty otherwise.
    std::string reason;
};

// Thrown by an instrument's wait to give a run up where it stands (the window closing): the session keeps
// what it measured, unfitted, as abandoned for `reason`.
struct RunAbandoned {
    std::string reason;
};

// The status the results store keeps for a run that ended so: a stopped run is done, as the user asked.
inline StoredStatus storedStatusOf(const RunOutcome& outcome) {
    switch (outcome.end) {
    case RunEnd::Failed:
        return StoredStatus::Failed;
    case RunEnd::Abandoned:
        return StoredStatus::Abandoned;
    case RunEnd::Done:
    case RunEnd::Stopped:
        break;
    }
    return StoredStatus::Done;
}
