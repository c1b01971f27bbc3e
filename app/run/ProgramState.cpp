// SPDX-License-Identifier: MIT
// The program-wide state.
#include "ProgramState.h"

FitIntervals intervalsFor(const ProgramState& state, KelvaneLibrary& kelvane) {
    const ErrorCounts counts =
        state.errorCounts.known ? state.errorCounts : leastErrorCounts(state.record, kelvane);
    return bootstrapIntervals(state.record, counts, state.fitMethod, kelvane);
}
