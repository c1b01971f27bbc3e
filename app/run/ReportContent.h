// SPDX-License-Identifier: MIT
// What the printed report says, as text ready to lay out: title, date, instrument, setup, figures with
// their intervals, the best estimate's figures, each edge's goodness of fit, warnings, notes and every
// measured point.
#pragma once

#include "Clock.h"
#include "ProgramState.h"

#include <array>
#include <string>
#include <vector>

struct ReportRow {
    std::string caption;  // "TJ (ps):"
    std::string value;    // "42.88", in the format the pages use
    std::string interval; // its 95 % interval, "42.43 – 43.16"; empty where it has none
};

struct ReportSection {
    std::string title; // "Jitter"
    std::vector<ReportRow> rows;
};

// One edge's points as the data page lists them: number within the edge ("01"), delay in ps, delay in
// UI ("##,##0.0000"), BER ("Scientific").
struct ReportPointTable {
    std::string title; // "Left Edge"
    std::vector<std::array<std::string, 4>> rows;
};

struct ReportContent {
    std::string title;
    std::string printedAt; // "2026-12-08 09:05:07"
    // Instrument, setup and measurement first, then the figures and each edge's fit.
    std::vector<ReportSection> sections;
    // How many sections stand in the first of the two columns of the summary.
    size_t firstColumnSections = 0;
    std::string intervalNote;          // what the intervals rest on, or why there are none; may be empty
    std::vector<std::string> warnings; // the run's fault, no jitter figures, deep extrapolation
    // What may be wrong with the figures: an edge the best estimate's tail does not describe, an assumed
    // density the points contradict. Sentences.
    std::vector<std::string> fitWarnings;
    // What the figures mean: what the best estimate assumes, how far the chosen fit reads from it.
    std::vector<std::string> notes;
    std::array<std::string, 4> pointColumns;
    std::vector<ReportPointTable> pointTables; // left edge, then right edge
};

// What the CSV export adds after its points: which fit made the figures, and the best estimate's fit and
// figures, each with its 95 % interval ("Best Estimate Total Jitter, 42.26, 42.02, 42.49").
std::vector<std::string> csvTrailer(const ProgramState& state);

// The report of what `state` holds, printed at `printedAt`. `logFile` is the log the measurement was
// read from or last written to; its file name is reported, "not logged" when it is empty. Without jitter
// figures the report gives none, nor intervals or extrapolation depths, and says why among the warnings.
ReportContent reportContent(const ProgramState& state, const std::string& logFile,
                            const LocalDateTime& printedAt);
