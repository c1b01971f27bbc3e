// SPDX-License-Identifier: MIT
// Comma-separated export of the jitter figures and every measured point.
#pragma once

#include "Clock.h"
#include "FitResults.h"
#include "MeasurementRecord.h"
#include "Messenger.h"

#include <string>
#include <vector>

// The lines of the export, without their line ends. A fit without jitter figures (hasJitterFigures) has
// "none" where they would stand. `trailer`, when given, follows the points after a blank line (which fit
// made the figures, the best estimate), so that readers of the file's fixed lines above are not
// disturbed; each of its lines is a finished CSV line. Throws ArithmeticFault for points without a bit
// period.
std::vector<std::string> resultsCsvLines(const MeasurementRecord& record, const FitResults& fit,
                                         const Clock& clock, const std::vector<std::string>& trailer = {});

// Writes resultsCsvLines as a new file at `path` (never replacing one). Failures are shown as
// "Error in save to CSV file operation: " and a description, and leave no file behind. Returns true
// when the whole file was written.
bool WriteResultsCSV(const MeasurementRecord& record, const FitResults& fit, const std::string& path,
                     const Clock& clock, Messenger& messenger, const std::vector<std::string>& trailer = {});
