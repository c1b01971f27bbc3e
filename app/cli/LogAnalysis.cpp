// SPDX-License-Identifier: MIT
// Headless "Read From File".
#include "LogAnalysis.h"

#include "ExtrapolationDepth.h"
#include "IntervalText.h"
#include "LogFile.h"
#include "NumberFormat.h"
#include "ResultsTable.h"
#include "TerminalText.h"

#include <ostream>
#include <tuple>

// Members are built in declaration order, so the messenger, library, events and setup exist before
// the session takes them; the session gets no instrument services, as only a file is read.
LogAnalysis::LogAnalysis(const FitMethod& method, std::ostream& messageEcho)
    : m_messenger(&messageEcho), m_session({m_kelvane, m_messenger, std::nullopt}, m_events, m_setup) {
    m_session.chooseFitMethod(method);
}

bool LogAnalysis::run(const std::string& path, std::optional<int> limitIndex) {
    return m_session.analyzeLogFile(path, limitIndex);
}

// An empty warning means the extrapolation is shallow enough, and nothing is written.
void warnOfDeepExtrapolation(const ProgramState& state, std::ostream& err) {
    if (const std::string deep = deepExtrapolationWarning(extrapolationDepth(state.record, state.fit));
        !deep.empty())
        err << "warning: " << deep << '\n';
}

// The return value is inverted: true means the fit had no jitter figures and the reason was
// written.
bool reportNoJitterFigures(const FitResults& fit, std::ostream& err) {
    if (hasJitterFigures(fit))
        return false;
    err << noJitterFiguresText(fit) << '\n';
    return true;
}

void warnOfRunFault(const MeasurementRecord& record, std::ostream& err) {
    if (const std::string warning = runFaultWarning(record); !warning.empty())
        err << "warning: " << terminalSafe(warning) << '\n';
}

namespace {

// A caption padded to the column the values start in, and its value.
void printLine(std::ostream& out, std::string caption, const std::string& value) {
    // Captions shorter than 33 characters are padded to the value column; longer ones are kept
    // whole and the value follows directly. Line ends in the value are escaped, so each figure
    // stays on one line.
    if (caption.size() < 33)
        caption.resize(33, ' ');
    out << caption << terminalSafe(value, LineEnds::Escape) << '\n';
}

std::string range(const Interval& i) {
    return formatGrouped(i.low, 2) + " to " + formatGrouped(i.high, 2);
}

// The best estimate's fit, what it assumes, its figures each with its interval, and its goodness of fit.
void printBest(const BestEstimate& best, std::ostream& out) {
    // With no best estimate, one line carries the reason and none of its figures follow.
    if (!best.available) {
        printLine(out, "Best estimate:", "none: " + best.reason);
        return;
    }
    const QualifiedFit& q = best.qualified;
    printLine(out, "Best estimate:", fitMethodName(q.method));
    printLine(out, "Best estimate assumes:", best.assumptions);
    // The 95 % range is appended only to figures that have an interval.
    for (const HeadlineFigure& h : headlineFigures(q))
        printLine(out, std::string("Best estimate ") + h.names.caption,
                  formatGrouped(h.value, 2) + (h.interval ? ", 95 % " + range(*h.interval) : std::string()));
    // The figures above are still printed, without intervals, and this line says why they have
    // none.
    if (!q.intervals.available)
        printLine(out, "Best estimate 95 % interval:", "none: " + q.intervals.reason);
    for (const auto& [caption, edge] : {std::pair{"Best estimate goodness left:", &q.goodness.left},
                                        {"Best estimate goodness right:", &q.goodness.right}})
        printLine(out, caption, goodnessText(*edge));
}

} // namespace

void printResults(const ProgramState& state, std::ostream& out) {
    for (const ResultsRow& row : resultsPageRows(state.record, state.fit))
        printLine(out, row.caption.substr(row.caption.find_first_not_of(' ')), row.value);
    const ExtrapolationDepth depth = extrapolationDepth(state.record, state.fit);
    for (const auto& [caption, decades] : {std::pair{"Extrapolated left (decades):", depth.leftDecades},
                                           {"Extrapolated right (decades):", depth.rightDecades}})
        printLine(out, caption, decades ? formatGrouped(*decades, 2) : std::string());
    for (const auto& [caption, edge] : {std::pair{"Goodness of fit left:", &state.goodness.left},
                                        {"Goodness of fit right:", &state.goodness.right}})
        printLine(out, caption, goodnessText(*edge));
    // Both densities are printed, or neither: only when at least one is positive.
    if (state.fit.leftDensity > 0 || state.fit.rightDensity > 0) {
        printLine(out, "Transition density left:", formatGrouped(state.fit.leftDensity, 3));
        printLine(out, "Transition density right:", formatGrouped(state.fit.rightDensity, 3));
    }
    // "Fit:" is 4 characters plus 29 spaces, which is 33, the same value column printLine pads to.
    out << std::string("Fit:").append(29, ' ') << fitMethodName(state.fitMethod) << '\n';
    // Assumptions are printed only for an exact Gaussian fit whose density was not fitted.
    if (state.fitMethod.exactGaussian && !state.fitMethod.densityFitted)
        printLine(out, "Fit assumes:", fitAssumptions(state.fitMethod, state.fit, state.best));
    const FitIntervals& i = state.intervals;
    if (!i.available) {
        out << "95 % interval:                   none: " << i.reason << '\n';
    } else {
        for (const auto& [caption, interval] : {std::pair{"95 % interval TJ (ps):", i.totalJitterPS},
                                                {"95 % interval DJ (ps):", i.deterministicJitterPS},
                                                {"95 % interval RJ sigma (ps):", i.randomJitterSigmaPS},
                                                {"95 % interval eye opening (ps):", i.eyeOpeningPS}})
            printLine(out, caption, range(interval));
        // Indented 33 spaces, so the note sits under the interval values.
        if (i.conservative)
            out << "                                 (conservative: from the fewest errors each point of a "
                   "file can have had)\n";
        printLine(out, "95 % intervals cover:", kIntervalsCover);
    }
    // The best estimate's block follows the chosen fit's own figures.
    printBest(state.best, out);
    // Part of what the page shows, not messages: they go with the figures they qualify.
    for (const std::string& note : fitNotes(state))
        printLine(out, "Note:", note);
    // Warnings come after the notes, each on its own line.
    for (const std::string& warning : fitWarnings(state))
        printLine(out, "Warning:", warning);
}
