// SPDX-License-Identifier: MIT
// The measurement log file: writing a record to text and reading it back for re-analysis.
#pragma once

#include "Clock.h"
#include "MeasurementRecord.h"
#include "Messenger.h"

#include <string>

// Writes the record to a new file at `path`; never replaces an existing file. Failures are shown as
// "Error in Log file operation: " and a description; what was written so far stays in the file.
void WriteLogFile(const MeasurementRecord& record, const std::string& path, Messenger& messenger);

// Reads a log file into the record. Keys may come in any order or be missing; fields the file does not
// set keep their values. Failures are shown as "Error in Data file operation: " and a description,
// and end the read with what was read so far kept.
void ReadDataFile(MeasurementRecord& record, const std::string& path, Messenger& messenger);

// `baseName` followed by month_day_hour_minute_second and ".txt", all without leading zeros
// (JitterLog7_3_14_5_9.txt), from the local clock.
std::string MakeFileName(const std::string& baseName, const Clock& clock);

// The text of one point line: 12 spaces, the delay, "   ,   " and the BER.
std::string formatPointLine(double delayPS, double ber);
