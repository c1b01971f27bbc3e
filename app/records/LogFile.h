// SPDX-License-Identifier: MIT
// The measurement log file: writing a record to text and reading it back for re-analysis.
#pragma once

#include "Clock.h"
#include "MeasurementRecord.h"
#include "Messenger.h"

#include <string>
#include <vector>

// Writes the record to a new file at `path`; never replaces an existing file. Failures are shown as
// "Error in Log file operation: " and a description, and leave no file behind. Returns true when the
// whole file was written.
bool WriteLogFile(const MeasurementRecord& record, const std::string& path, Messenger& messenger);

// The lines WriteLogFile writes, without their line ends.
std::vector<std::string> logFileLines(const MeasurementRecord& record);

// Reads a log file into the record. Keys may come in any order; fields the file does not set keep their
// values, but "Frequency:", "stepSizePS:" and "extrapolationLimit:" must stand before "Left Edge:".
// Nothing changes when the file cannot be read at all (missing, not a regular file, over
// kMaxTextFileBytes), lacks one of those keys, or holds a value that no instrument or setup could have
// given (the description names the key, its line and the range): a data rate outside the drivers'
// range, a setup value outside its list's range, a limit the lists do not offer, a point's BER outside
// kLowestMeasurableBER to 1 (0, a reading without an error, is taken) or its delay outside 16 bits. Otherwise
// both point tables, the counts and the run fault are cleared first, and any other failure (a value that is
// not a number, a file without a "Left Edge:" section, one that ends early) keeps what was read so far, with
// each count lowered to the rows actually read. Failures are shown as "Error in Data file operation: " and a
// description. Returns true when the whole file was read. A key given twice takes the later value and point
// lines beyond a table's count are skipped, each with a warning that says so.
bool ReadDataFile(MeasurementRecord& record, const std::string& path, Messenger& messenger);

// What the record's run fault means to whoever reads its points: "the run that wrote this log ended
// early: " and the fault; empty when its run had none.
std::string runFaultWarning(const MeasurementRecord& record);

// `baseName` followed by month_day_hour_minute_second and ".txt", all without leading zeros
// (JitterLog7_3_14_5_9.txt), from the local clock.
std::string MakeFileName(const std::string& baseName, const Clock& clock);

// The text of one point line: 12 spaces, the delay, "   ,   " and the BER.
std::string formatPointLine(double delayPS, double ber);
