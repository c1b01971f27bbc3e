// SPDX-License-Identifier: MIT
// The measurement log file: writing a record to text and reading it back for re-analysis.
#pragma once

#include "Clock.h"
#include "MeasurementRecord.h"
#include "Messenger.h"

#include <string>

// Writes the record to a new file at `path`; never replaces an existing file. Failures are shown as
// "Error in Log file operation: " and a description, and leave no file behind. Returns true when the
// whole file was written.
bool WriteLogFile(const MeasurementRecord& record, const std::string& path, Messenger& messenger);

// Reads a log file into the record. Keys may come in any order or be missing; fields the file does not
// set keep their values. A file that cannot be read at all (missing, not a regular file, over
// kMaxTextFileBytes) changes nothing. Otherwise both point tables and counts are cleared first, and a
// failure (a value that is not a number, a file without a "Left Edge:" section, one that ends early)
// keeps what was read so far, with each count lowered to the rows actually read. Failures are shown as
// "Error in Data file operation: " and a description. Returns true when the whole file was read.
bool ReadDataFile(MeasurementRecord& record, const std::string& path, Messenger& messenger);

// `baseName` followed by month_day_hour_minute_second and ".txt", all without leading zeros
// (JitterLog7_3_14_5_9.txt), from the local clock.
std::string MakeFileName(const std::string& baseName, const Clock& clock);

// The text of one point line: 12 spaces, the delay, "   ,   " and the BER.
std::string formatPointLine(double delayPS, double ber);
