// SPDX-License-Identifier: MIT
// A finished measurement as the results store keeps it: the run's figures, readings and report with where
// it was measured, by what and when.
#pragma once

#include "ProgramState.h"
#include "ResultStore.h"
#include "ScanReading.h"
#include "StoredFigures.h"

#include <map>
#include <string>
#include <vector>

// Where and by what a measurement was made, and when (UTC, ISO 8601 with milliseconds).
struct Provenance {
    std::string instrumentIdentity;
    std::string connectionType; // as StoredMeasurement names it
    std::string address;
    std::string startedAt;
    std::string endedAt;
};

// The store's record of the run `state` holds: the fit that made its figures, its figures and intervals
// (only where the fit gave figures) and the best estimate's, readings, report (`reportJson`, what `measure
// --json` prints), messages and provenance, this program's version and host, and the log at `logPath` read
// back whole with its SHA-256 (both empty when the log was not written or cannot be read back). The status
// and the campaign fields are the caller's.
StoredMeasurement storedMeasurementOf(const ProgramState& state, const std::vector<ScanReading>& readings,
                                      const std::vector<std::string>& messages, const std::string& reportJson,
                                      const std::string& logPath, const Provenance& provenance);

// A reading as the store keeps it.
StoredReading storedReadingOf(const ScanReading& reading);

// The jitter figures of `fit` under the store's names; none for a fit without them.
std::map<std::string, double> storedFiguresOf(const FitResults& fit);

// This computer's name; "unknown" when it has none.
std::string hostName();

// The connection type a store records for an instrument at `resource` (a resource string; empty for a
// GPIB address) on bus `bus` ("sim" for the simulated bench).
std::string connectionTypeOf(const std::string& bus, const std::string& resource);

// The time now, UTC, ISO 8601 with milliseconds: "2026-12-09T05:06:20.123Z".
std::string utcTimestampNow();

// A stored measurement as a session opens it again: its log, the fit that made its headline figures, the
// counts of its points and the instrument that measured it, as the store recorded them.
struct StoredRun {
    std::string logPath;
    FitMethod fitMethod;
    ErrorCounts counts; // known where the stored report gives every stored point's errors and bits
    MeasurementOrigin origin;
    bool manualStartEdges = false;
    bool backToBackMode = false;
};

// The run `measurement` records, its log at `logPath` (storedLogPath). The fit is the one the report names
// (the standard fit where it names none); the counts are those of the report's stored readings, in their
// order, each as the scan counted it.
StoredRun storedRunOf(const StoredMeasurement& measurement, const std::string& logPath);
