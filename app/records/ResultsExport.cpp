// SPDX-License-Identifier: MIT
// Comma-separated export of the jitter figures and every measured point.
#include "ResultsExport.h"

#include "CheckedMath.h"
#include "NumberFormat.h"
#include "TextFile.h"

#include <exception>

namespace {

void writeRows(TextFileWriter& file, const MeasurementRecord& r, const double (&table)[kPointTableRows][3],
               int16_t count, const char* side) {
    for (int row = 0; row < count && row < kPointTableRows; ++row) {
        const double delay = table[row][0];
        const double ui = checked::div(checked::sub(delay, r.eyeCrossingPS), r.bitPeriodPS);
        file.writeLine(formatTwoDigits(row + 1) + ", " + side + ", " + formatScientific(table[row][1]) +
                       ", " + formatGeneral(delay) + ", " + formatGeneral(ui));
    }
}

} // namespace

bool WriteResultsCSV(const MeasurementRecord& r, const FitResults& fit, const std::string& path,
                     const Clock& clock, Messenger& messenger, const std::string& fitName) {
    try {
        TextFileWriter file(path);
        const LocalDateTime t = clock.now();
        file.writeLine("BER Quindle Measurement Results Data");
        file.writeLine("       " + std::to_string(t.month) + "/" + std::to_string(t.day) + "/" +
                       std::to_string(t.year) + "  " + std::to_string(t.hour) + ":" +
                       std::to_string(t.minute) + ":" + std::to_string(t.second));
        file.writeLine(" ");
        file.writeLine("Total Jitter, " + formatGrouped(fit.totalJitterPS, 2));
        file.writeLine("Deterministic Jitter, " + formatGrouped(fit.deterministicJitterPS, 2));
        file.writeLine("Random Jitter, " + formatGrouped(fit.randomJitterPS, 2));
        file.writeLine(" ");
        file.writeLine("Point Number, Left/Right, BER, Delay (PS), Delay (UI)");
        file.writeLine(" ");
        writeRows(file, r, r.leftEdgePoints, r.leftPointCount, "Left");
        file.writeLine(" ");
        writeRows(file, r, r.rightEdgePoints, r.rightPointCount, "Right");
        if (!fitName.empty()) {
            file.writeLine(" ");
            file.writeLine("Fit, " + fitName);
        }
        file.close();
        return true;
    } catch (const std::exception& e) {
        messenger.showMessage(std::string("Error in save to CSV file operation: ") + e.what());
        return false;
    }
}
