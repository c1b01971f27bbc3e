// SPDX-License-Identifier: MIT
// The program-wide state.
#include "ProgramState.h"

#include "BertConnection.h"
#include "InstrumentModels.h"
#include "NumberFormat.h"
#include "SetupLists.h"

#include <algorithm>

// Uses the run's own counts when the state marks them known; otherwise works out the least counts
// the record's points can have had, over the range from shortestHeartbeatSec() to
// longestHeartbeatSec().
ErrorCounts countsFor(const ProgramState& state, KelvaneLibrary& kelvane) {
    return state.errorCounts.known
               ? state.errorCounts
               : leastErrorCounts(state.record, {shortestHeartbeatSec(), longestHeartbeatSec()}, kelvane);
}

FitIntervals intervalsFor(const ProgramState& state, KelvaneLibrary& kelvane, int resamples) {
    // Without jitter figures no bootstrap is run: a default FitIntervals comes back whose reason
    // says why, so a reader of the intervals can tell this case from one the bootstrap could not
    // qualify.
    if (!hasJitterFigures(state.fit)) {
        FitIntervals none;
        none.reason = "no jitter figures to qualify";
        return none;
    }
    // Resamples by the user's fit method with the counts countsFor picks, so a file's points get
    // intervals from the least counts they can have had.
    return bootstrapIntervals(state.record, countsFor(state, kelvane), state.fitMethod, kelvane, resamples);
}

QualifiedFit chosenFit(const ProgramState& state) {
    return {state.fitMethod, state.fit, state.intervals, state.goodness};
}

FitPair fitPair(const ProgramState& state) {
    // The user's fit fills the slot its own kind names and the fit beside it fills the other, so
    // the exact and standard fits always land in their own fields whichever the user chose.
    if (state.fitMethod.exactGaussian)
        return {state.beside, chosenFit(state)};
    return {chosenFit(state), state.beside};
}

std::vector<std::string> fitWarnings(const ProgramState& state) {
    std::vector<std::string> warnings;
    const BestEstimate& best = state.best;
    const auto add = [&warnings](std::string w) {
        // The warning helpers return an empty string when there is nothing to say; those are
        // dropped so the list holds only real sentences.
        if (!w.empty())
            warnings.push_back(std::move(w));
    };
    // The best estimate's model is the one that should describe the points: where it does not, the eye is
    // not what any of the fits take it to be. Without it, an exact fit's own goodness judges the eye; the
    // standard fit's measures its approximations, and would warn on every eye.
    const GoodnessOfFit* judge = best.available                  ? &best.qualified.goodness
                                 : state.fitMethod.exactGaussian ? &state.goodness
                                                                 : nullptr;
    // A null judge means the standard fit with no best estimate, so neither edge gets a poor-fit
    // warning.
    if (judge != nullptr) {
        add(poorFitWarning("left edge", judge->left));
        add(poorFitWarning("right edge", judge->right));
    }
    // The density check runs whichever judge was picked, even when there is none.
    add(densityContradictionWarning(state.fitMethod, best));
    return warnings;
}

std::vector<std::string> fitNotes(const ProgramState& state) {
    std::vector<std::string> notes;
    if (std::string bias = modelBiasNote(state.fitMethod, state.fit, state.best); !bias.empty())
        notes.push_back(std::move(bias));
    const GoodnessOfFit& g = state.goodness;
    // Only the standard fit gets this note, and only when at least one edge's goodness is known;
    // the suffix is added only when a best estimate is there to judge the eye instead.
    if (!state.fitMethod.exactGaussian && (g.left.known || g.right.known))
        notes.push_back(
            std::string("the standard fit's chi-square measures its own approximations, not the eye") +
            (state.best.available ? ": the best estimate's goodness of fit judges the eye" : ""));
    return notes;
}

// Marks the flags known because the run sets them itself. The address is the resource string when
// one was given, otherwise the GPIB address as decimal text, so address 17 with no resource gives
// "17".
MeasurementOrigin runOrigin(const ConnectionState& connection) {
    MeasurementOrigin origin;
    origin.flagsKnown = true;
    origin.connectionType = connection.bertConnectionType;
    const InstrumentIdentity identity = connectedIdentity(connection);
    origin.identification = identity.identification;
    origin.resource = identity.resource;
    origin.address =
        connection.resource.empty() ? std::to_string(connection.gpibAddress) : connection.resource;
    return origin;
}

std::string pointsShortfallText(const MeasurementRecord& r, const FitMethod& method, bool stopped) {
    const SetupParameters& s = r.setup;
    const int fewestForAFit = fewestPointsToFit(method);
    // The larger of the setup's minimum and the fit's own floor: a minimum of 3 with a fit that
    // needs 4 gives 4 on each edge.
    const int needed = std::max<int>(s.minPointsPerEdge, fewestForAFit);
    const int left = r.leftPointCount, right = r.rightPointCount;
    // An empty string means both edges have enough, and callers treat it as no shortfall.
    if (left >= needed && right >= needed)
        return {};
    const auto points = [](int n) { return std::to_string(n) + (n == 1 ? " point" : " points"); };
    std::string text = "the left edge got " + points(left) + " and the right edge " + points(right) +
                       "; the fit needs " + points(needed) + " on each edge";
    // A stopped run ended short because of the stop, not because of its settings.
    if (stopped)
        return text + ": the run was stopped before it measured them";
    const int fewest = std::min(left, right);
    std::vector<std::string> more;
    // A smaller step is suggested only when the current step is above the first entry of the step
    // list.
    if (s.stepSizePS > parseNumber(stepSizeList().entries.front()))
        more.push_back("a smaller step than " + std::to_string(s.stepSizePS) + " ps");
    // A lower limit is suggested only when the current one is above the last entry of the
    // lower-limit list for the setup's back-to-back mode.
    if (s.lowerBERLimit > parseNumber(lowerLimitList(s.backToBackMode).entries.back()))
        more.push_back("a lower measurement limit than " + formatScientific(s.lowerBERLimit));
    // Lowering the minimum per edge helps only when the shorter edge still meets the fit's own
    // floor.
    if (fewest >= fewestForAFit)
        text += ": a minimum of " + points(fewest) + " per edge would fit these";
    // For example, left 2, right 5, needed 4, floor 3: the shorter edge is 2, below the floor, so
    // there is no minimum advice. The text then ends ": <setting> would measure more", or says no
    // setting helps when neither setting advice applies.
    if (!more.empty()) {
        text += fewest >= fewestForAFit ? ", and " : ": ";
        text += more.front() + (more.size() > 1 ? " or " + more.back() : "") + " would measure more";
    } else if (fewest < fewestForAFit) {
        text += ": no setting measures more points on these edges";
    }
    return text;
}
