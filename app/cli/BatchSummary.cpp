// SPDX-License-Identifier: MIT
// The summary of a batch analysis.
#include "BatchSummary.h"

#include "CsvField.h"
#include "LogAnalysis.h"
#include "LogFile.h"
#include "NumberFormat.h"

namespace {

// Each part passes through csvField and the parts are joined by commas, so an empty part gives an
// empty field: {"a", "", "b"} gives "a,,b".
std::string joined(const std::vector<std::string>& parts) {
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i)
        line += (i > 0 ? "," : "") + csvField(parts[i]);
    return line;
}

} // namespace

std::string summaryHeader() {
    // There are 22 columns, and summaryRow must push exactly as many fields in the same order.
    return joined({"File",
                   "Frequency (Hz)",
                   "TJ (ps)",
                   "DJ (ps)",
                   "RJ sigma (ps)",
                   "Eye opening (ps)",
                   "Left coeff of determination",
                   "Right coeff of determination",
                   "Left points",
                   "Right points",
                   "TJ low (ps)",
                   "TJ high (ps)",
                   "DJ low (ps)",
                   "DJ high (ps)",
                   "RJ sigma low (ps)",
                   "RJ sigma high (ps)",
                   "Eye opening low (ps)",
                   "Eye opening high (ps)",
                   "Intervals (counting noise only)",
                   "Fit",
                   "Read",
                   "Messages"});
}

std::string summaryRow(const std::string& path, bool read, const ProgramState& state,
                       const std::vector<std::string>& messages) {
    const MeasurementRecord& r = state.record;
    const FitResults& f = state.fit;
    // What the command said of the file besides its messages: no figures, a run that ended early.
    const bool figures = hasJitterFigures(f);
    std::vector<std::string> notes = messages;
    // Only a file that was read gets the note about missing figures.
    if (read && !figures)
        notes.push_back(noJitterFiguresText(f));
    // An empty warning adds no note.
    if (const std::string warning = runFaultWarning(r); !warning.empty())
        notes.push_back("warning: " + warning);
    std::string text;
    // Notes are joined with " | ": two notes "x" and "y" give "x | y", which later fills the last
    // column.
    for (size_t i = 0; i < notes.size(); ++i)
        text += (i > 0 ? " | " : "") + notes[i];
    std::vector<std::string> row = {path};
    if (read) {
        // Without figures, the four jitter columns stay empty, but frequency, coefficients and
        // point counts are still written.
        const auto figure = [figures](double v) { return figures ? formatGeneral(v) : std::string(); };
        row.push_back(formatGeneral(r.Frequency));
        for (double v : {f.totalJitterPS, f.deterministicJitterPS, f.randomJitterSigmaPS, f.eyeOpeningPS})
            row.push_back(figure(v));
        for (double v : {f.leftCoeffOfDet, f.rightCoeffOfDet})
            row.push_back(formatGeneral(v));
        row.push_back(std::to_string(r.leftPointCount));
        row.push_back(std::to_string(r.rightPointCount));
        const FitIntervals& i = state.intervals;
        for (const Interval* range :
             {&i.totalJitterPS, &i.deterministicJitterPS, &i.randomJitterSigmaPS, &i.eyeOpeningPS}) {
            // When no intervals are available, all eight bounds are empty, and the next column
            // gives the reason.
            row.push_back(i.available ? formatGeneral(range->low) : "");
            row.push_back(i.available ? formatGeneral(range->high) : "");
        }
        row.push_back(!i.available     ? "none: " + i.reason
                      : i.conservative ? "conservative"
                                       : "from the run's counts");
        row.push_back(fitMethodName(state.fitMethod));
        row.push_back("yes");
    } else {
        // An unread file gets its path and 19 empty fields, filling 20 columns, then "no" for Read
        // and its messages as the 22nd.
        row.resize(20);
        row.push_back("no");
    }
    row.push_back(text);
    return joined(row);
}
