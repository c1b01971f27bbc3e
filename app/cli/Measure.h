// SPDX-License-Identifier: MIT
// "quindle-cli measure": one whole measurement run without a window, from connecting the instrument to
// the jitter figures and the log file.
#pragma once

#include "FitMethod.h"
#include "MeasurementSession.h"
#include "SetupParameters.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct MeasureOptions {
    std::string bus = "sim";
    std::string benchFile;
    std::string model; // QX318, QX460 or QX316
    int address = 17;
    std::string resource;   // a LAN or USB instrument's resource string, in place of the address
    SetupParameters setup;  // the setup page's choices; manualStartEdges with the typed edges
    double leftStartPS = 0; // typed start edges, with setup.manualStartEdges
    double rightStartPS = 0;
    std::string logFile; // empty: a time-stamped name in the current folder
    std::string csvFile; // empty: no export
    bool json = false;
    std::optional<double> simSpeed; // virtual seconds per wall second; none: unpaced
    FitMethod fitMethod;
};

// Runs the measurement. Status texts, messages and one line per measured point go to `err` as they
// happen; the figures (or the JSON report) to `out` at the end. The log file is always written, also
// after a stop, too few points or an abort by a second interrupt. Returns 0 when the run was fitted
// without an error message, 1 otherwise.
int runMeasure(const MeasureOptions& options, std::ostream& out, std::ostream& err);

// Writes the log of the session's run to the first of `places` that takes it, each place worked out (a path;
// empty: none there) only when the places before it failed, one that raises passed over. Should every place
// fail, says that the measurement was not saved and gives the whole log on `err`, for the user to keep
// by hand. Returns where the log went, or nothing.
std::string keepLog(MeasurementSession& session, const std::vector<std::function<std::string()>>& places,
                    std::ostream& err);

// Checks what can be checked before measuring: the bus, the bench file and the files to be written
// (which must not exist yet, in folders that do). Returns an empty text, or what is wrong.
std::string checkMeasureOptions(const MeasureOptions& options);
