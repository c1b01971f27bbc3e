// SPDX-License-Identifier: MIT
// The program-wide state.
#include "ProgramState.h"

#include "InstrumentModels.h"

FitIntervals intervalsFor(const ProgramState& state, KelvaneLibrary& kelvane, int resamples) {
    if (!hasJitterFigures(state.fit)) {
        FitIntervals none;
        none.reason = "no jitter figures to qualify";
        return none;
    }
    return bootstrapIntervals(state.record, countsFor(state, kelvane), state.fitMethod, kelvane, resamples);
}

ErrorCounts countsFor(const ProgramState& state, KelvaneLibrary& kelvane) {
    return state.errorCounts.known
               ? state.errorCounts
               : leastErrorCounts(state.record, {shortestHeartbeatSec(), longestHeartbeatSec()}, kelvane);
}
