// SPDX-License-Identifier: MIT
// Comma-separated export of the jitter figures and every measured point.
#pragma once

#include "Clock.h"
#include "FitResults.h"
#include "MeasurementRecord.h"
#include "Messenger.h"

#include <string>

// Writes a new file at `path` (never replacing one). Failures are shown as
// "Error in save to CSV file operation: " and a description, and leave no file behind. Returns true
// when the whole file was written.
// `fitName`, when given, goes in a last line "Fit, NAME" after the points, so that readers of the
// file's fixed lines above it are not disturbed.
bool WriteResultsCSV(const MeasurementRecord& record, const FitResults& fit, const std::string& path,
                     const Clock& clock, Messenger& messenger, const std::string& fitName = {});
