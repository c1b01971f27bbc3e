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

LogAnalysis::LogAnalysis(const FitMethod& method, std::ostream& messageEcho)
    : m_messenger(&messageEcho), m_session({m_kelvane, m_messenger, std::nullopt}, m_events, m_setup) {
    m_session.chooseFitMethod(method);
}

bool LogAnalysis::run(const std::string& path, std::optional<int> limitIndex) {
    return m_session.analyzeLogFile(path, limitIndex);
}

void warnOfDeepExtrapolation(const ProgramState& state, std::ostream& err) {
    if (const std::string deep = deepExtrapolationWarning(extrapolationDepth(state.record, state.fit));
        !deep.empty())
        err << "warning: " << deep << '\n';
}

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
    if (caption.size() < 33)
        caption.resize(33, ' ');
    out << caption << terminalSafe(value) << '\n';
}

std::string range(const Interval& i) {
    return formatGrouped(i.low, 2) + " to " + formatGrouped(i.high, 2);
}

// The figures of the fit beside the user's, each caption led by the fit's short name.
void printBeside(const QualifiedFit& beside, std::ostream& out) {
    const std::string lead = beside.method.exactGaussian ? "Exact fit" : "Standard fit";
    printLine(out, lead + ":", fitMethodName(beside.method));
    const FitResults& f = beside.fit;
    const bool figures = hasJitterFigures(f);
    const FitIntervals& i = beside.intervals;
    for (const auto& [caption, value, interval] :
         {std::tuple{" TJ (ps):", f.totalJitterPS, i.totalJitterPS},
          {" DJ (ps):", f.deterministicJitterPS, i.deterministicJitterPS},
          {" RJ sigma (ps):", f.randomJitterSigmaPS, i.randomJitterSigmaPS}}) {
        printLine(out, lead + caption, figures ? formatGrouped(value, 2) : std::string());
        if (figures && i.available)
            printLine(out, lead + " 95 %" + caption, range(interval));
    }
    if (figures && !i.available)
        printLine(out, lead + " 95 % interval:", "none: " + i.reason);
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
    if (state.fit.leftDensity > 0 || state.fit.rightDensity > 0) {
        printLine(out, "Transition density left:", formatGrouped(state.fit.leftDensity, 3));
        printLine(out, "Transition density right:", formatGrouped(state.fit.rightDensity, 3));
    }
    out << std::string("Fit:").append(29, ' ') << fitMethodName(state.fitMethod) << '\n';
    const FitIntervals& i = state.intervals;
    if (!i.available) {
        out << "95 % interval:                   none: " << i.reason << '\n';
    } else {
        for (const auto& [caption, interval] : {std::pair{"95 % interval TJ (ps):", i.totalJitterPS},
                                                {"95 % interval DJ (ps):", i.deterministicJitterPS},
                                                {"95 % interval RJ sigma (ps):", i.randomJitterSigmaPS},
                                                {"95 % interval eye opening (ps):", i.eyeOpeningPS}})
            printLine(out, caption, range(interval));
        if (i.conservative)
            out << "                                 (conservative: from the fewest errors each point of a "
                   "file can have had)\n";
        printLine(out, "95 % intervals cover:", kIntervalsCover);
    }
    printBeside(state.beside, out);
    // Part of what the page shows, not messages: they go with the figures they qualify.
    for (const std::string& warning : fitWarnings(state))
        printLine(out, "Warning:", warning);
}
