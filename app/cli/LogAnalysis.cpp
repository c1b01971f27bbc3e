// SPDX-License-Identifier: MIT
// Headless "Read From File".
#include "LogAnalysis.h"

#include "ExtrapolationDepth.h"
#include "LogFile.h"
#include "NumberFormat.h"
#include "ResultsTable.h"
#include "TerminalText.h"

#include <ostream>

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

void printResults(const ProgramState& state, std::ostream& out) {
    for (const ResultsRow& row : resultsPageRows(state.record, state.fit)) {
        std::string caption = row.caption.substr(row.caption.find_first_not_of(' '));
        if (caption.size() < 33)
            caption.resize(33, ' ');
        out << caption << terminalSafe(row.value) << '\n';
    }
    const ExtrapolationDepth depth = extrapolationDepth(state.record, state.fit);
    for (const auto& [caption, decades] : {std::pair{"Extrapolated left (decades):", depth.leftDecades},
                                           {"Extrapolated right (decades):", depth.rightDecades}})
        out << std::string(caption).append(33 - std::string(caption).size(), ' ')
            << (decades ? formatGrouped(*decades, 2) : std::string()) << '\n';
    out << std::string("Fit:").append(29, ' ') << fitMethodName(state.fitMethod) << '\n';
    const FitIntervals& i = state.intervals;
    if (!i.available) {
        out << "95 % interval:                   none: " << i.reason << '\n';
        return;
    }
    for (const auto& [caption, range] : {std::pair{"95 % interval TJ (ps):", i.totalJitterPS},
                                         {"95 % interval DJ (ps):", i.deterministicJitterPS},
                                         {"95 % interval RJ sigma (ps):", i.randomJitterSigmaPS},
                                         {"95 % interval eye opening (ps):", i.eyeOpeningPS}})
        out << std::string(caption).append(33 - std::string(caption).size(), ' ')
            << formatGrouped(range.low, 2) << " to " << formatGrouped(range.high, 2) << '\n';
    if (i.conservative)
        out << "                                 (conservative: from the fewest errors each point of a file "
               "can "
               "have had)\n";
}
