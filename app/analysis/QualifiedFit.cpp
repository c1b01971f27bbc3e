// SPDX-License-Identifier: MIT
// A fit with what qualifies it, and the best estimate.
#include "QualifiedFit.h"

#include "NumberFormat.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <optional>

namespace {

// `text` on one line: a message box's line breaks become spaces, as the reason stands within a sentence.
std::string oneLine(std::string text) {
    // Each run of CR and LF characters becomes one space, e.g. "a\r\n\nb" gives "a b"; the search
    // resumes at the inserted space, which is not a break, so it moves on to the next run.
    for (size_t at = text.find_first_of("\r\n"); at != std::string::npos;
         at = text.find_first_of("\r\n", at)) {
        const size_t end = text.find_first_not_of("\r\n", at);
        text.replace(at, (end == std::string::npos ? text.size() : end) - at, " ");
    }
    return text;
}

// Why a fit gave no figures: its fault, or what its curves lack.
std::string whyNoFigures(const FitOutcome& outcome) {
    // The newest error message is used, searched from the end; failing that, the jitter fault;
    // failing that, what the results lack.
    for (auto m = outcome.messages.rbegin(); m != outcome.messages.rend(); ++m)
        if (m->severity == Severity::Error)
            return oneLine(m->text);
    if (!outcome.jitterFault.empty())
        return oneLine(outcome.jitterFault);
    return noJitterFiguresReason(outcome.results);
}

// Low and high joined by " to ", each with the same number of decimals.
std::string range(const Interval& i, int decimals) {
    return formatGrouped(i.low, decimals) + " to " + formatGrouped(i.high, decimals);
}

} // namespace

std::vector<HeadlineFigure> headlineFigures(const QualifiedFit& q) {
    // A fit without jitter figures gives an empty list, not four zeros.
    if (!hasJitterFigures(q.fit))
        return {};
    const FitResults& f = q.fit;
    const FitIntervals& i = q.intervals;
    // Must keep the order of kHeadlineNames, since the loop pairs the two by index; each holds
    // four entries.
    const std::pair<double, const Interval*> figures[] = {{f.totalJitterPS, &i.totalJitterPS},
                                                          {f.deterministicJitterPS, &i.deterministicJitterPS},
                                                          {f.randomJitterSigmaPS, &i.randomJitterSigmaPS},
                                                          {f.eyeOpeningPS, &i.eyeOpeningPS}};
    std::vector<HeadlineFigure> headline;
    // Each figure gets its interval only when the intervals as a whole are available.
    for (size_t k = 0; k < std::size(kHeadlineNames); ++k)
        headline.push_back({kHeadlineNames[k], figures[k].first,
                            i.available ? std::optional<Interval>(*figures[k].second) : std::nullopt});
    return headline;
}

QualifiedFit qualifyFit(const MeasurementRecord& record, const FitOutcome& outcome, const FitMethod& method,
                        const ErrorCounts& counts, KelvaneLibrary& kelvane, int resamples) {
    // Goodness of fit is computed whether or not the fit gave figures; intervals only when it did.
    QualifiedFit q{method, outcome.results, {}, goodnessOfFit(record, outcome, method, counts, kelvane)};
    if (!outcome.hasFigures()) {
        q.intervals.reason = "no jitter figures to qualify";
        return q;
    }
    // The fit leaves out the rows without errors at the end of each table; so do its refits.
    auto fitted = std::make_unique<MeasurementRecord>(record);
    fitted->leftPointCount = outcome.leftPointCount;
    fitted->rightPointCount = outcome.rightPointCount;
    q.intervals = bootstrapIntervals(*fitted, counts, method, kelvane, resamples);
    return q;
}

BestEstimate bestEstimate(const MeasurementRecord& record, const ErrorCounts& counts, double assumedDensity,
                          const std::vector<const QualifiedFit*>& known, KelvaneLibrary& kelvane,
                          int resamples) {
    // One BathtubFit serves both attempts.
    BathtubFit bathtubFit(kelvane);
    BestEstimate best;
    // The fit by `method` with its curves, qualified as in `known` when it is there; the reason when it
    // gives no figures.
    const auto attempt = [&](const FitMethod& method, std::string& whyNot) -> std::optional<QualifiedFit> {
        const FitOutcome outcome = bathtubFit.fit(record, method, false, counts);
        if (!outcome.hasFigures()) {
            whyNot = whyNoFigures(outcome);
            return std::nullopt;
        }
        // The curves come from the attempt that gave figures; a failed attempt returns before this
        // and leaves them as they were.
        best.leftCurve = outcome.leftCurve;
        best.rightCurve = outcome.rightCurve;
        // Matched by method equality, with null entries skipped; a match skips the bootstrap
        // refits.
        for (const QualifiedFit* k : known)
            if (k != nullptr && k->method == method)
                return *k;
        return qualifyFit(record, outcome, method, counts, kelvane, resamples);
    };

    const FitMethod densityFitted = fitMethodNamed(kDensityFitKey);
    FitMethod tails = densityFitted;
    // The density-fitted method, starting its search at the assumed density.
    tails.transitionDensity = assumedDensity; // where its search starts
    std::string whyNotTails;
    if (auto q = attempt(tails, whyNotTails)) {
        best.available = true;
        best.qualified = std::move(*q);
    } else {
        // Kept even when the exact fit succeeds, so that fitAssumptions can say why the density
        // went unchecked.
        best.densityNotFitted = "the density-fitted tails give no figures: " + whyNotTails;
        const FitMethod exact = fitMethodNamed(kExactFitKey, assumedDensity);
        std::string whyNotExact;
        if (auto e = attempt(exact, whyNotExact)) {
            best.available = true;
            best.qualified = std::move(*e);
        } else {
            best.reason = best.densityNotFitted +
                          "; the exact Gaussian fit at the assumed transition density " +
                          formatGeneral(assumedDensity) + " gives none either: " + whyNotExact;
            // With neither fit, `qualified` still names the exact method and gives an interval
            // reason, and `assumptions` stays empty.
            best.qualified.method = exact;
            best.qualified.intervals.reason = "no jitter figures to qualify";
            return best;
        }
    }
    best.assumptions = fitAssumptions(best.qualified.method, best.qualified.fit, best);
    return best;
}

std::string fitAssumptions(const FitMethod& method, const FitResults& fit, const BestEstimate& best) {
    // The checks go in order: a non-exact method first, then the density-fitted one, then the
    // exact fit at an assumed density.
    if (!method.exactGaussian)
        return "Q by the library's approximation of the Gaussian tail, and no transition density: the "
               "figures read TJ high and DJ low by an amount that depends on the eye";
    // e.g. left 0.8 and right 1.2 adds the note about a share above 1, since the right edge
    // exceeds it.
    if (method.densityFitted)
        return "each edge a Gaussian tail over a share of the bits (its transition density) found from the "
               "points: left " +
               formatGrouped(fit.leftDensity, 3) + ", right " + formatGrouped(fit.rightDensity, 3) +
               (fit.leftDensity > 1 || fit.rightDensity > 1
                    ? "; a share above 1 is no real density: the points leave it loose, and the intervals "
                      "carry that"
                    : "");
    std::string text = "a dual-Dirac eye with the transition density " +
                       formatGeneral(method.transitionDensity) + ", assumed";
    const QualifiedFit& tails = best.qualified;
    // The comparison needs best's density-fitted tails with a density interval; it shows the mean
    // of the two edges, e.g. 0.4 and 0.6 give 0.5.
    if (best.available && tails.method.densityFitted && tails.intervals.hasDensity)
        text += "; the points give " +
                formatGrouped((tails.fit.leftDensity + tails.fit.rightDensity) / 2, 3) + " (95 % " +
                range(tails.intervals.transitionDensity, 3) + ")";
    else if (!best.densityNotFitted.empty())
        text += ", not checked: " + best.densityNotFitted;
    return text;
}

std::string densityContradictionWarning(const FitMethod& method, const BestEstimate& best) {
    // Only an exact fit at an assumed density is checked, and only against an available best
    // estimate.
    if (!method.exactGaussian || method.densityFitted || !best.available)
        return {};
    const QualifiedFit& tails = best.qualified;
    if (!tails.method.densityFitted || !tails.intervals.hasDensity)
        return {};
    const Interval& found = tails.intervals.transitionDensity;
    const double assumed = method.transitionDensity;
    // The interval's ends count as inside: an assumed 0.5 against 0.42 to 0.61 gives no warning,
    // while against 0.55 to 0.70 it warns.
    if (assumed >= found.low && assumed <= found.high)
        return {};
    return "the points contradict the assumed transition density " + formatGeneral(assumed) +
           ": the density-fitted tails find " +
           formatGrouped((tails.fit.leftDensity + tails.fit.rightDensity) / 2, 3) + " (95 % " +
           range(found, 3) + "), and the exact fit's DJ and RJ sigma rest on it";
}

std::string modelBiasNote(const FitMethod& method, const FitResults& fit, const BestEstimate& best) {
    const FitResults& b = best.qualified.fit;
    // A best-estimate TJ of zero gives no note, which keeps the percentage from dividing by zero.
    if (!best.available || method == best.qualified.method || !hasJitterFigures(fit) ||
        !hasJitterFigures(b) || !(b.totalJitterPS != 0))
        return {};
    // e.g. a fit TJ of 42.85 ps against a best estimate of 42.30 ps gives 0.55 ps, 1.3 %, "above".
    const double difference = fit.totalJitterPS - b.totalJitterPS;
    return "the " + fitMethodName(method) + " reads TJ " + formatGrouped(std::fabs(difference), 2) + " ps, " +
           formatGrouped(std::fabs(100 * difference / b.totalJitterPS), 1) + " %, " +
           (difference >= 0 ? "above" : "below") + " the best estimate (" +
           fitMethodName(best.qualified.method) + ")";
}
