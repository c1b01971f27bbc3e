// SPDX-License-Identifier: MIT
// The one rule by which a delay on a run's continuous delay axis becomes a delay the instrument takes.
#include "InstrumentDelay.h"

#include "NumberFormat.h"

#include <cmath>

double wrapDelay(const MeasurementRecord& r, double delay, bool wholePicoseconds) {
    const double period = r.bitPeriodPS;
    if (!(period > 0))
        throw ArithmeticFault("Invalid bit period: " + formatGeneral(period) + " ps");
    if (delay >= r.minDelayPS && delay < r.maxDelayPS)
        return wholePicoseconds ? std::nearbyint(delay) : delay;
    // Into the bit period centred on the range, in one step from either side. The range's ends were
    // rounded to whole picoseconds from that period, so where the period is not a whole number of
    // picoseconds the rounded delay still lies within them.
    const double low = checked::div(checked::sub(checked::add(r.minDelayPS, r.maxDelayPS), period), 2);
    const double periods = std::floor(checked::div(checked::sub(delay, low), period));
    double wrapped = checked::sub(delay, checked::mul(periods, period));
    if (wrapped >= low + period) // the division above can round up to a whole period
        wrapped -= period;
    return wholePicoseconds ? std::nearbyint(wrapped) : wrapped;
}

int16_t instrumentDelayOf(const MeasurementRecord& r, int16_t delay) {
    return toInt16(wrapDelay(r, delay, true));
}
