// SPDX-License-Identifier: MIT
// The program-wide state.
#include "ProgramState.h"

#include "InstrumentModels.h"
#include "NumberFormat.h"

#include <cmath>

ErrorCounts countsFor(const ProgramState& state, KelvaneLibrary& kelvane) {
    return state.errorCounts.known
               ? state.errorCounts
               : leastErrorCounts(state.record, {shortestHeartbeatSec(), longestHeartbeatSec()}, kelvane);
}

FitIntervals intervalsFor(const ProgramState& state, KelvaneLibrary& kelvane, int resamples) {
    if (!hasJitterFigures(state.fit)) {
        FitIntervals none;
        none.reason = "no jitter figures to qualify";
        return none;
    }
    return bootstrapIntervals(state.record, countsFor(state, kelvane), state.fitMethod, kelvane, resamples);
}

FitPair fitPair(const ProgramState& state) {
    const QualifiedFit chosen{state.fitMethod, state.fit, state.intervals, state.goodness};
    if (state.fitMethod.exactGaussian)
        return {state.beside, chosen};
    return {chosen, state.beside};
}

std::string fitDifferenceWarning(const ProgramState& state) {
    const FitPair pair = fitPair(state);
    const FitIntervals& i = pair.standard.intervals;
    if (!hasJitterFigures(pair.standard.fit) || !hasJitterFigures(pair.exact.fit) || !i.available)
        return {};
    const double exactTJ = pair.exact.fit.totalJitterPS;
    if (exactTJ >= i.totalJitterPS.low && exactTJ <= i.totalJitterPS.high)
        return {};
    return "the standard fit's TJ differs from the exact fit's by " +
           formatGrouped(std::fabs(pair.standard.fit.totalJitterPS - exactTJ), 2) +
           " ps, more than its interval";
}

std::vector<std::string> fitWarnings(const ProgramState& state) {
    std::vector<std::string> warnings;
    for (std::string w : {poorFitWarning("left edge", state.goodness.left),
                          poorFitWarning("right edge", state.goodness.right), fitDifferenceWarning(state)})
        if (!w.empty())
            warnings.push_back(std::move(w));
    return warnings;
}
