// SPDX-License-Identifier: MIT
// Comma-separated export of the jitter figures and every measured point.
#include "ResultsExport.h"

#include "NumberFormat.h"
#include "TextFile.h"

#include <exception>
#include <vector>

namespace {

// Appends one line per stored point of one edge, numbered from 01. Column 0 of a row is its delay
// in ps and column 1 its BER. The row count is also capped at kPointTableRows, so a count above
// the table's size cannot read past it; a count of zero or less adds no lines.
void pointLines(std::vector<std::string>& lines, const MeasurementRecord& r,
                const double (&table)[kPointTableRows][3], int16_t count, const char* side) {
    for (int row = 0; row < count && row < kPointTableRows; ++row) {
        const double delay = table[row][0];
        const double ui = delayInUI(r, delay);
        // For example, the first row with a BER of 2.5e-9 and a delay of -12.5 ps begins "01,
        // Left, 2.50E-09, -12.5, ".
        lines.push_back(formatTwoDigits(row + 1) + ", " + side + ", " + formatScientific(table[row][1]) +
                        ", " + formatGeneral(delay) + ", " + formatGeneral(ui));
    }
}

} // namespace

std::vector<std::string> resultsCsvLines(const MeasurementRecord& r, const FitResults& fit,
                                         const Clock& clock, const std::vector<std::string>& trailer) {
    // The clock is read once for the date line. Its fields are written without padding, so a
    // minute of 5 shows as "5", not "05".
    const LocalDateTime t = clock.now();
    std::vector<std::string> lines = {"BER Quindle Measurement Results Data",
                                      "       " + std::to_string(t.month) + "/" + std::to_string(t.day) +
                                          "/" + std::to_string(t.year) + "  " + std::to_string(t.hour) + ":" +
                                          std::to_string(t.minute) + ":" + std::to_string(t.second),
                                      " "};
    // Where a fit has no figures, the lines that would hold them say so rather than show a number.
    const bool figures = hasJitterFigures(fit);
    const auto figure = [figures](double v) { return figures ? formatGrouped(v, 2) : std::string("none"); };
    lines.push_back("Total Jitter, " + figure(fit.totalJitterPS));
    lines.push_back("Deterministic Jitter, " + figure(fit.deterministicJitterPS));
    lines.push_back("Random Jitter, " + figure(fit.randomJitterPS));
    // The header names the five columns in the order pointLines writes them, with blank lines
    // around it.
    lines.insert(lines.end(), {" ", "Point Number, Left/Right, BER, Delay (PS), Delay (UI)", " "});
    pointLines(lines, r, r.leftEdgePoints, r.leftPointCount, "Left");
    lines.push_back(" ");
    pointLines(lines, r, r.rightEdgePoints, r.rightPointCount, "Right");
    // The separating blank line is added only with a trailer, so without one the file ends at the
    // last right-edge point.
    if (!trailer.empty()) {
        lines.push_back(" ");
        lines.insert(lines.end(), trailer.begin(), trailer.end());
    }
    return lines;
}

bool WriteResultsCSV(const MeasurementRecord& r, const FitResults& fit, const std::string& path,
                     const Clock& clock, Messenger& messenger, const std::vector<std::string>& trailer) {
    try {
        // The constructor throws if the path already exists or cannot be created. Lines only
        // collect in memory until close writes, syncs and names the file. If anything throws
        // before close, the writer's destructor removes any file it created.
        TextFileWriter file(path);
        for (const std::string& line : resultsCsvLines(r, fit, clock, trailer))
            file.writeLine(line);
        file.close();
        return true;
    } catch (const std::exception& e) {
        // The description comes from the exception, e.g. "File already exists: " and the path from
        // TextFileWriter.
        messenger.showMessage(std::string("Error in save to CSV file operation: ") + e.what());
        return false;
    }
}
