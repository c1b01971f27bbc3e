// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a measurement log, taken through everything "analyze --json" and "export"
// do with one: the read, both fits (the exact one at a density the input picks), another extrapolation
// limit, the intervals, the text and JSON reports, the summary row, the CSV export and the log written
// back, all in memory. Sanitizers turn any undefined behaviour into a finding.
#include "BatchSummary.h"
#include "Clock.h"
#include "JsonReport.h"
#include "KelvaneLibrary.h"
#include "LogAnalysis.h"
#include "LogFile.h"
#include "MeasurementSession.h"
#include "Messenger.h"
#include "ReportContent.h"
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

void report(const ProgramState& state, const RecordingMessenger& messages) {
    std::ostringstream text;
    printResults(state, text);
    warnOfDeepExtrapolation(state, text);
    warnOfRunFault(state.record, text);
    reportNoJitterFigures(state.fit, text);
    jsonReport(state, messages.texts());
    summaryRow("fuzz.txt", true, state, messages.texts());
    try {
        resultsCsvLines(state.record, state.fit, FixedClock({2026, 12, 8, 12, 0, 0}), csvTrailer(state));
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
    SessionEvents events;
    struct : SetupSource {
        RunSetup runSetup() override { return {}; }
    } noSetup;
    auto session =
        std::make_unique<MeasurementSession>(SessionServices{kelvane, messages, std::nullopt}, events,
                                             noSetup, SessionOptions{.intervalResamples = kResamples});
    if (!session->analyzeLogFile(path))
        return 0;
    report(session->state(), messages);

    session->chooseFitMethod(
        FitMethod{true, kLowestTransitionDensity + (1 - kLowestTransitionDensity) * (pick % 100) / 99});
    session->pickExtrapolationLimit(pick % 12);
    report(session->state(), messages);
    return 0;
}
