// SPDX-License-Identifier: MIT
// The measured points as the data page lists and prints them.
#include "MeasurementDataText.h"

#include "NumberFormat.h"

namespace {

// Appends one line per row, numbered from 1 within its side, for `count` rows but never past the
// table's rows; a count of 0 or below adds nothing. The UI column divides by the bit period, so
// the caller must rule out a period not above 0 first.
void appendSide(std::string& text, const double (&table)[kPointTableRows][3], int count, const char* side,
                const MeasurementRecord& r) {
    const std::string wide(28, ' ');
    const std::string narrow(18, ' ');
    for (int i = 0; i < count && i < kPointTableRows; ++i) {
        const double delay = table[i][0];
        text += formatTwoDigits(i + 1) + wide + side + wide + formatScientific(table[i][1]) + narrow +
                formatGeneral(delay) + " ps" + narrow + formatGeneral(delayInUI(r, delay)) + " UI\r\n";
    }
}

} // namespace

std::optional<std::string> measurementDataText(const MeasurementRecord& r) {
    // Only a side with points needs the bit period; with no points on either side the list is made
    // even without one, and holds just the separator line.
    if ((r.leftPointCount > 0 || r.rightPointCount > 0) && !(r.bitPeriodPS > 0))
        return std::nullopt;
    std::string text;
    appendSide(text, r.leftEdgePoints, r.leftPointCount, "  Left ", r);
    text += "  _____  \r\n";
    appendSide(text, r.rightEdgePoints, r.rightPointCount, " Right ", r);
    return text;
}

std::string illegalBitPeriodMessage(const MeasurementRecord& r) {
    return "Found illegal bit period: " + formatGeneral(r.bitPeriodPS);
}

// Date and time fields go out through to_string, so 7/3 and 14:5:9 keep no leading zeros; the runs
// of 35 and 51 blanks place the title and the date.
std::string measurementDataPrintHeader(const LocalDateTime& t) {
    return std::string(35, ' ') + "BER Quindle Measurement Results Data\r\n" + std::string(51, ' ') +
           std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + std::to_string(t.year) + "  " +
           std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second) +
           "\r\n\r\nPoint Number        Left/Right                           BER                      Delay "
           "in PS"
           "                Delay in UI\r\n\r\n";
}
