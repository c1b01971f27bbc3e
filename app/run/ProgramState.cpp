// SPDX-License-Identifier: MIT
// The program-wide state.
#include "ProgramState.h"

FitIntervals intervalsFor(const ProgramState& state, KelvaneLibrary& kelvane) {
    if (!hasJitterFigures(state.fit)) {
        FitIntervals none;
        none.reason = "no jitter figures to qualify";
        return none;
    }
    const ErrorCounts counts =
        state.errorCounts.known ? state.errorCounts : leastErrorCounts(state.record, kelvane);
    return bootstrapIntervals(state.record, counts, state.fitMethod, kelvane);
}
