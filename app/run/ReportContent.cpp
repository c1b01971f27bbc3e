// SPDX-License-Identifier: MIT
// What the printed report says.
#include "ReportContent.h"

#include "CsvField.h"
#include "ExtrapolationDepth.h"
#include "IntervalText.h"
#include "LogFile.h"
#include "NumberFormat.h"
#include "ResultsTable.h"
#include "Sentence.h"

#include <cstdio>
#include <filesystem>
#include <tuple>

namespace {

// Positions in resultsPageRows.
constexpr int kSetupRows[] = {0, 1, 2, 3, 4, 5, 6};
// These index into the fixed order that resultsPageRows returns; they must change if that order
// changes, or at() will pick wrong rows or throw.
constexpr int kMeasurementRows[] = {7, 8, 9};
constexpr int kJitterRows[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr int kLeftRows[] = {21, 22, 23, 24};
constexpr int kRightRows[] = {25, 26, 27, 28};
// The time row is shown in the measurement section, after the three measurement rows.
constexpr int kTimeRow = 29;

std::string dateTimeText(const LocalDateTime& t) {
    // Zero-pads each field into a fixed year-month-day hour:minute:second layout; snprintf stops
    // at the buffer's 64 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// The pages indent some captions under the one above; in a report's own section they stand flush.
ReportRow rowOf(const ResultsRow& r) {
    // Strips only leading spaces, so "  Left:" becomes "Left:". A caption that is all spaces or
    // empty is kept as it is, and the interval column starts empty.
    const size_t start = r.caption.find_first_not_of(' ');
    return {start == std::string::npos ? r.caption : r.caption.substr(start), r.value, {}};
}

// Taking the array by reference lets N come from its declared length; at() throws
// std::out_of_range if the row list is shorter than an index.
template <size_t N>
void addRows(ReportSection& section, const std::vector<ResultsRow>& all, const int (&which)[N]) {
    for (int i : which)
        section.rows.push_back(rowOf(all.at(static_cast<size_t>(i))));
}

// What a measurement's origin says of one of its fields: the value, "none" where its origin has none, and
// for a file's measurement, that the file does not hold it.
std::string originValue(const MeasurementOrigin& origin, const std::string& value) {
    // When the value is empty, a run's or a store's origin says "none", while a log file's origin
    // says the file does not hold it.
    if (!value.empty())
        return value;
    return origin.flagsKnown ? "none" : kNotInLogFile;
}

// The instrument that measured the record, never the one connected now.
ReportSection instrumentSection(const MeasurementOrigin& origin, const std::string& logFile) {
    // Only the file name is shown; an empty logFile gives an empty name, and the row then reads
    // "not logged".
    const std::string logName = std::filesystem::path(logFile).filename().string();
    return {"Instrument",
            {{"BERT Connection:", originValue(origin, origin.connectionType), {}},
             {"Identification:", originValue(origin, origin.identification), {}},
             {"VISA Resource:", originValue(origin, origin.resource), {}},
             {"Log File:", logName.empty() ? "not logged" : logName, {}}}};
}

ReportSection setupSection(const ProgramState& state, const std::vector<ResultsRow>& all) {
    const MeasurementRecord& r = state.record;
    ReportSection s{"Setup", {}};
    addRows(s, all, kSetupRows);
    // A log file holds neither flag, so both rows say so instead of reporting defaults as if the
    // run had set them.
    if (!state.origin.flagsKnown) {
        for (const char* caption : {"Back To Back Mode:", "Start Edges:"})
            s.rows.push_back({caption, kNotInLogFile, {}});
        return s;
    }
    s.rows.push_back({"Back To Back Mode:", r.setup.backToBackMode ? "on" : "off", {}});
    // Typed start edges print both positions in ps; otherwise the row reads "Auto Align".
    s.rows.push_back({"Start Edges:",
                      r.setup.manualStartEdges ? "typed, left " + formatGeneral(r.leftStartPS) +
                                                     " ps, right " + formatGeneral(r.rightStartPS) + " ps"
                                               : "Auto Align",
                      {}});
    return s;
}

ReportSection jitterSection(const ProgramState& state, const std::vector<ResultsRow>& all) {
    const FitIntervals& i = state.intervals;
    // Pairs each jitter row's label with its interval, so that only these four rows can carry an
    // interval column.
    const std::pair<const char*, const Interval*> intervals[] = {
        {"CREyeOpeningValue", &i.eyeOpeningPS},
        {"CRTJPSValue", &i.totalJitterPS},
        {"CRDJPSValue", &i.deterministicJitterPS},
        {"CRRJSigmaPSValue", &i.randomJitterSigmaPS}};
    const bool figures = hasJitterFigures(state.fit);
    ReportSection s{"Jitter", {}};
    for (int k : kJitterRows) {
        const ResultsRow& r = all.at(static_cast<size_t>(k));
        // Without figures the figures' rows stand empty on the pages; on paper they are left out.
        if (r.value.empty())
            continue;
        ReportRow row = rowOf(r);
        for (const auto& [label, interval] : intervals)
            if (r.label == label && figures && i.available)
                row.interval = intervalText(*interval);
        s.rows.push_back(row);
    }
    return s;
}

ReportSection edgeSection(const char* title, const std::vector<ResultsRow>& all, const int (&which)[4],
                          const std::optional<double>& decades, const EdgeGoodness& goodness,
                          double density) {
    ReportSection s{title, {}};
    addRows(s, all, which);
    // Each optional row appears only when its value exists: decades when the extrapolation depth
    // is known, chi-square and p-value when the goodness is known, and density only when it is
    // positive.
    if (decades)
        s.rows.push_back({"Extrapolated (decades):", formatGrouped(*decades, 2), {}});
    if (goodness.known) {
        s.rows.push_back({"Chi-square (dof):",
                          formatGrouped(goodness.chiSquare, 2) + " (" + std::to_string(goodness.dof) + ")",
                          {}});
        s.rows.push_back({"p-value:", pValueText(goodness.pValue), {}});
    }
    if (density > 0)
        s.rows.push_back({"Transition Density:", formatGrouped(density, 3), {}});
    return s;
}

// The best estimate's fit and headline figures with their intervals, so that the model's part of the
// figures shows.
ReportSection bestSection(const BestEstimate& best) {
    // With no best estimate the section still appears, as a single "none" row.
    if (!best.available)
        return {"Best Estimate", {{"Fit:", "none", {}}}};
    ReportSection s{"Best Estimate", {{"Fit:", fitMethodName(best.qualified.method), {}}}};
    for (const HeadlineFigure& h : headlineFigures(best.qualified)) {
        s.rows.push_back({capitalized(h.names.caption), formatGrouped(h.value, 2),
                          h.interval ? intervalText(*h.interval) : ""});
    }
    return s;
}

ReportPointTable pointTable(const char* title, const double (&table)[kPointTableRows][3], int count,
                            const MeasurementRecord& r) {
    ReportPointTable t{title, {}};
    // Bounded by both the count and the table's capacity, so a count above kPointTableRows never
    // reads past the array.
    for (int k = 0; k < count && k < kPointTableRows; ++k) {
        const double delay = table[k][0];
        // Without a bit period no delay has a place in the unit interval.
        const std::string ui = r.bitPeriodPS > 0 ? formatGrouped(delayInUI(r, delay), 4) : "";
        t.rows.push_back({formatTwoDigits(k + 1), formatGeneral(delay), ui, formatScientific(table[k][1])});
    }
    return t;
}

} // namespace

// The first line names the user's fit. Then each best-estimate figure gives a line of two fields,
// or four when it has an interval's low and high; with no best estimate a single line carries the
// reason instead.
std::vector<std::string> csvTrailer(const ProgramState& state) {
    std::vector<std::string> lines = {"Fit, " + csvField(fitMethodName(state.fitMethod))};
    const BestEstimate& best = state.best;
    if (!best.available) {
        lines.push_back("Best Estimate Fit, " + csvField("none: " + best.reason));
        return lines;
    }
    lines.push_back("Best Estimate Fit, " + csvField(fitMethodName(best.qualified.method)));
    for (const HeadlineFigure& h : headlineFigures(best.qualified)) {
        std::string line =
            std::string("Best Estimate ") + h.names.title + ", " + csvField(formatGrouped(h.value, 2));
        if (h.interval)
            line += ", " + csvField(formatGrouped(h.interval->low, 2)) + ", " +
                    csvField(formatGrouped(h.interval->high, 2));
        lines.push_back(line);
    }
    return lines;
}

ReportContent reportContent(const ProgramState& state, const std::string& logFile,
                            const LocalDateTime& printedAt) {
    const MeasurementRecord& r = state.record;
    // The rows are built once here and the section helpers pick from them by position.
    const std::vector<ResultsRow> all = resultsPageRows(r, state.fit);
    const ExtrapolationDepth depth = extrapolationDepth(r, state.fit);

    ReportContent c;
    c.title = "Quindle Jitter Report";
    c.printedAt = dateTimeText(printedAt);

    ReportSection measurement{"Measurement", {}};
    addRows(measurement, all, kMeasurementRows);
    measurement.rows.push_back(rowOf(all.at(kTimeRow)));
    measurement.rows.push_back({"Fit:", fitMethodName(state.fitMethod), {}});
    c.sections = {instrumentSection(state.origin, logFile), setupSection(state, all), measurement,
                  bestSection(state.best)};
    // Counts the four sections built so far (instrument, setup, measurement, best estimate), which
    // a layout can set apart from the jitter and edge sections that follow.
    c.firstColumnSections = c.sections.size();
    c.sections.push_back(jitterSection(state, all));
    c.sections.push_back(edgeSection("Left Edge", all, kLeftRows, depth.leftDecades, state.goodness.left,
                                     state.fit.leftDensity));
    c.sections.push_back(edgeSection("Right Edge", all, kRightRows, depth.rightDecades, state.goodness.right,
                                     state.fit.rightDensity));

    // The coverage note, with the intervals' own note when there is one, is given only when there
    // are figures for it to qualify.
    if (hasJitterFigures(state.fit)) {
        const std::string note = intervalNote(state.intervals);
        c.intervalNote = intervalCoverageNote() + (note.empty() ? "" : " " + note);
    }
    for (const std::string& warning : fitWarnings(state))
        c.fitWarnings.push_back(capitalized(warning) + ".");
    if (state.best.available)
        c.notes.push_back("The best estimate (" + fitMethodName(state.best.qualified.method) + ") assumes " +
                          state.best.assumptions + ".");
    else if (!state.best.reason.empty())
        c.notes.push_back("No best estimate: " + state.best.reason + ".");
    for (const std::string& note : fitNotes(state))
        c.notes.push_back(capitalized(note) + ".");
    // Three possible warnings are gathered here, and empty ones are skipped; the no-figures text
    // is a candidate only when the fit has no jitter figures.
    for (const std::string& warning :
         {runFaultWarning(r), hasJitterFigures(state.fit) ? std::string() : noJitterFiguresText(state.fit),
          deepExtrapolationWarning(depth)})
        if (!warning.empty())
            c.warnings.push_back(capitalized(warning)); // the run fault is worded to follow a status

    c.pointColumns = {"No.", "Delay (ps)", "Delay (UI)", "BER"};
    // Each edge's table lists its points with delay, position in UI and BER.
    c.pointTables = {pointTable("Left Edge", r.leftEdgePoints, r.leftPointCount, r),
                     pointTable("Right Edge", r.rightEdgePoints, r.rightPointCount, r)};
    return c;
}
