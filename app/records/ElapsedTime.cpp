// SPDX-License-Identifier: MIT
// Durations as text ("H:MM:SS", "M S", ...).
#include "ElapsedTime.h"

#include "NumberFormat.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Only exactly 1 takes the singular: unit(0, " Hour", " Hours") gives "0 Hours".
std::string unit(long n, const char* singular, const char* plural) {
    return std::to_string(n) + (n == 1 ? singular : plural);
}

} // namespace

std::string FormatElapsedTime(double elapsed, const std::string& formatCode) {
    // Whole seconds, halves to the even neighbour, held in 32 bits; a duration beyond that range (or
    // not a number at all) is clamped rather than wrapped.
    const double seconds = std::nearbyint(elapsed * 86400);
    // NaN matches none of the branches below and leaves 0.
    long total = 0;
    if (seconds >= std::numeric_limits<int32_t>::max())
        total = std::numeric_limits<int32_t>::max();
    else if (seconds <= std::numeric_limits<int32_t>::min())
        total = std::numeric_limits<int32_t>::min();
    else if (!std::isnan(seconds))
        total = static_cast<long>(seconds);

    const std::string sign = total < 0 ? "-" : "";
    total = std::labs(total);
    // For example, 90061 s gives 1 day, 1 hour, 1 minute and 1 second, with totalHours 25. "D
    // H:MM:SS" then writes "1 Day 1:01:01", "H:MM:SS" writes "25:01:01", and "M S" writes "1501
    // Minutes 1 Second".
    const long secs = total % 60;
    const long minutes = (total / 60) % 60;
    const long hours = (total / 3600) % 24;
    const long days = total / 86400;
    const long totalHours = days * 24 + hours;

    const std::string mm = formatTwoDigits(minutes);
    const std::string ss = formatTwoDigits(secs);
    const std::string dayText = unit(days, " Day ", " Days ");
    std::string text;
    // Only exact codes match; an unknown code returns empty text, without the sign.
    if (formatCode == "D H")
        text = dayText + unit(hours, " Hour", " Hours");
    else if (formatCode == "D H:MM")
        text = dayText + std::to_string(hours) + ":" + mm;
    else if (formatCode == "D HH:MM")
        text = dayText + formatTwoDigits(hours) + ":" + mm;
    else if (formatCode == "D H:MM:SS")
        text = dayText + std::to_string(hours) + ":" + mm + ":" + ss;
    else if (formatCode == "D HH:MM:SS")
        text = dayText + formatTwoDigits(hours) + ":" + mm + ":" + ss;
    else if (formatCode == "H M")
        text = unit(totalHours, " Hour ", " Hours ") + unit(minutes, " Minute", " Minutes");
    else if (formatCode == "H:MM")
        text = std::to_string(totalHours) + ":" + mm;
    else if (formatCode == "H:MM:SS")
        text = std::to_string(totalHours) + ":" + mm + ":" + ss;
    else if (formatCode == "M S")
        text = unit(totalHours * 60 + minutes, " Minute ", " Minutes ") + unit(secs, " Second", " Seconds");
    else
        return {};
    return sign + text;
}
