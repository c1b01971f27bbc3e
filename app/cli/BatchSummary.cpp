// SPDX-License-Identifier: MIT
// The summary of a batch analysis.
#include "BatchSummary.h"

#include "NumberFormat.h"

namespace {

std::string field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i)
        line += (i > 0 ? "," : "") + field(parts[i]);
    return line;
}

} // namespace

std::string summaryHeader() {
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
                   "Intervals",
                   "Fit",
                   "Read",
                   "Messages"});
}

std::string summaryRow(const std::string& path, bool read, const ProgramState& state,
                       const std::vector<std::string>& messages) {
    std::string text;
    for (size_t i = 0; i < messages.size(); ++i)
        text += (i > 0 ? " | " : "") + messages[i];
    std::vector<std::string> row = {path};
    if (read) {
        const MeasurementRecord& r = state.record;
        const FitResults& f = state.fit;
        for (double v : {r.Frequency, f.totalJitterPS, f.deterministicJitterPS, f.randomJitterSigmaPS,
                         f.eyeOpeningPS, f.leftCoeffOfDet, f.rightCoeffOfDet})
            row.push_back(formatGeneral(v));
        row.push_back(std::to_string(r.leftPointCount));
        row.push_back(std::to_string(r.rightPointCount));
        const FitIntervals& i = state.intervals;
        for (const Interval* range :
             {&i.totalJitterPS, &i.deterministicJitterPS, &i.randomJitterSigmaPS, &i.eyeOpeningPS}) {
            row.push_back(i.available ? formatGeneral(range->low) : "");
            row.push_back(i.available ? formatGeneral(range->high) : "");
        }
        row.push_back(!i.available     ? "none: " + i.reason
                      : i.conservative ? "conservative"
                                       : "from the run's counts");
        row.push_back(fitMethodName(state.fitMethod));
        row.push_back("yes");
    } else {
        row.resize(20);
        row.push_back("no");
    }
    row.push_back(text);
    return joined(row);
}
