// SPDX-License-Identifier: MIT
// The measured points as the data page lists and prints them: one line per point, left edge first.
#pragma once

#include "Clock.h"
#include "MeasurementRecord.h"

#include <optional>
#include <string>

// The point list, each line ended by CR LF: number within its side ("01"), the side ("  Left " or
// " Right "), the BER ("Scientific"), the delay in ps and in UI (general number format), columns
// separated by runs of blanks; the separator line "  _____  " between the sides. Empty (no value) when
// a side has points but the bit period is not above 0, so that no UI can be computed.
std::optional<std::string> measurementDataText(const MeasurementRecord& record);

// "Found illegal bit period: " and the bit period, shown instead of a list that cannot be made.
std::string illegalBitPeriodMessage(const MeasurementRecord& record);

// The heading of the printed list: title, date and time (month/day/year hour:minute:second, no leading
// zeros), a blank line, the column captions and another blank line, each line ended by CR LF.
std::string measurementDataPrintHeader(const LocalDateTime& printedAt);
