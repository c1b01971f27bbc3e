// SPDX-License-Identifier: MIT
// The 95 % intervals as the pages show them.
#include "IntervalText.h"

#include "NumberFormat.h"

std::string intervalText(const Interval& interval) {
    return formatGrouped(interval.low, 2) + " \u2013 " + formatGrouped(interval.high, 2);
}

std::string intervalNote(const FitIntervals& i) {
    // Unavailable intervals with no reason give an empty note; a reason is wrapped into a sentence
    // ending in a period.
    if (!i.available)
        return i.reason.empty() ? std::string() : "No 95 % interval: " + i.reason + ".";
    // Conservative is consulted only when the intervals are available.
    if (i.conservative)
        return "95 % intervals are conservative for a file: they assume the fewest errors each point can "
               "have "
               "been measured with.";
    return {};
}

std::string intervalCoverageNote() {
    return std::string("95 % intervals cover ") + kIntervalsCover + ", not the bias of the fit's model.";
}
