// SPDX-License-Identifier: MIT
// Comma-separated export of the jitter figures and every measured point.
#pragma once

#include "Clock.h"
#include "FitResults.h"
#include "MeasurementRecord.h"
#include "Messenger.h"

#include <string>

// Writes a new file at `path` (never replacing one). Failures are shown as
// "Error in save to CSV file operation: " and a description; lines written so far stay.
void WriteResultsCSV(const MeasurementRecord& record, const FitResults& fit, const std::string& path,
                     const Clock& clock, Messenger& messenger);
