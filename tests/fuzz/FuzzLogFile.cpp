// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a measurement log, taken through everything "analyze --json" and "export"
// do with one: the read, both fits (the exact one at a density the input picks), another extrapolation
// limit, the intervals, the text and JSON reports, the summary row, the CSV export and the log written
// back, all in memory. Sanitizers turn any undefined behaviour into a finding.
#include "BatchSummary.h"
#include "BathtubActions.h"
#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "Clock.h"
#include "JsonReport.h"
#include "KelvaneLibrary.h"
#include "LogAnalysis.h"
#include "LogFile.h"
#include "Messenger.h"
#include "PageIndicators.h"
#include "ProgramState.h"
#include "ResultsExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The input goes into an in-memory file, so the reader is fuzzed through its own path handling.
int memoryFile() {
    static const int fd = ::memfd_create("quindle-fuzz-log", MFD_CLOEXEC);
    return fd;
}

// Resamples per interval: enough to reach every path of the bootstrap, few enough to fuzz quickly.
constexpr int kResamples = 8;

void report(ProgramState& state, KelvaneLibrary& kelvane, const RecordingMessenger& messages) {
    state.intervals = bootstrapIntervals(state.record, leastErrorCounts(state.record, kelvane),
                                         state.fitMethod, kelvane, kResamples);
    std::ostringstream text;
    printResults(state, text);
    warnOfDeepExtrapolation(state, text);
    warnOfRunFault(state.record, text);
    reportNoJitterFigures(state.fit, text);
    jsonReport(state, messages.texts());
    summaryRow("fuzz.txt", true, state, messages.texts());
    try {
        resultsCsvLines(state.record, state.fit, FixedClock({2026, 12, 8, 12, 0, 0}),
                        fitMethodName(state.fitMethod));
    } catch (const std::exception&) {
        // Points without a bit period: the export reports it.
    }
    logFileLines(state.record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memoryFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const uint8_t pick = size > 0 ? data[size - 1] : 0;

    static KelvaneLibrary kelvane;
    RecordingMessenger messages;
    NoPageIndicators indicators;
    auto state = std::make_unique<ProgramState>();
    BathtubChartModel chart;
    BathtubFit fit(state->record, state->fit, chart, kelvane, messages, indicators);
    fit.followMethod(state->fitMethod);
    BathtubActions actions(state->record, state->fit, chart, fit, messages);
    actions.initializeValues();
    if (!actions.analyzeLogFile(path))
        return 0;
    report(*state, kelvane, messages);

    state->fitMethod.exactGaussian = true;
    state->fitMethod.transitionDensity =
        kLowestTransitionDensity + (1 - kLowestTransitionDensity) * (pick % 100) / 99;
    actions.refitFigures();
    actions.pickExtrapolationLimit(pick % 12);
    report(*state, kelvane, messages);
    return 0;
}
