// SPDX-License-Identifier: MIT
// The one rule by which a delay on a run's continuous delay axis becomes a delay the instrument takes.
#pragma once

#include "MeasurementRecord.h"

#include <cstdint>

// `delayPS` as it is when it lies in the record's instrument delay range [minDelayPS, maxDelayPS), or
// else moved into it by whole bit periods; rounded to whole picoseconds (halves to even) when
// `wholePicoseconds`. Raises ArithmeticFault for a record without a bit period.
double wrapDelay(const MeasurementRecord& record, double delayPS, bool wholePicoseconds);

// The instrument delay of a point of the scan's 16-bit delay axis: wrapped and whole, ps.
int16_t instrumentDelayOf(const MeasurementRecord& record, int16_t delayPS);
