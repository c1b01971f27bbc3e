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
bool WriteResultsCSV(const MeasurementRecord& record, const FitResults& fit, const std::string& path,
                     const Clock& clock, Messenger& messenger);
