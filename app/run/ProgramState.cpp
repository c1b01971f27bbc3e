// SPDX-License-Identifier: MIT
// The program-wide state.
#include "ProgramState.h"

#include "InstrumentModels.h"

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

QualifiedFit chosenFit(const ProgramState& state) {
    return {state.fitMethod, state.fit, state.intervals, state.goodness};
}

FitPair fitPair(const ProgramState& state) {
    if (state.fitMethod.exactGaussian)
        return {state.beside, chosenFit(state)};
    return {chosenFit(state), state.beside};
}

std::vector<std::string> fitWarnings(const ProgramState& state) {
    std::vector<std::string> warnings;
    const BestEstimate& best = state.best;
    const auto add = [&warnings](std::string w) {
        if (!w.empty())
            warnings.push_back(std::move(w));
    };
    if (best.available) {
        // The best estimate's model is the one that should describe the points: where it does not, the
        // eye is not what any of the fits take it to be.
        add(poorFitWarning("left edge", best.qualified.goodness.left));
        add(poorFitWarning("right edge", best.qualified.goodness.right));
    }
    add(densityContradictionWarning(state.fitMethod, best));
    return warnings;
}

std::vector<std::string> fitNotes(const ProgramState& state) {
    std::vector<std::string> notes;
    if (std::string bias = modelBiasNote(state.fitMethod, state.fit, state.best); !bias.empty())
        notes.push_back(std::move(bias));
    const GoodnessOfFit& g = state.goodness;
    if (!state.fitMethod.exactGaussian && (g.left.known || g.right.known))
        notes.push_back("the standard fit's chi-square measures how far its approximate Q, without the eye's "
                        "transition density, lies from the points: it is large on every eye, and says "
                        "nothing of the eye; the best estimate's goodness of fit does");
    return notes;
}
