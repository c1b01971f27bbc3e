// SPDX-License-Identifier: MIT
// The twelve extrapolation limits offered by the limit lists of the setup and bathtub pages.
#include "ExtrapolationLimits.h"

#include "NumberFormat.h"

#include <stdexcept>

const std::array<std::string, kExtrapolationLimitCount>& extrapolationLimitTexts() {
    // A function-local static, built once on first use and shared by every caller after that.
    static const std::array<std::string, kExtrapolationLimitCount> texts = {
        "1.0e-3", "1.0e-4",  "1.0e-5",  "1.0e-6",  "1.0e-7",  "1.0e-8",
        "1.0e-9", "1.0e-10", "1.0e-11", "1.0e-12", "1.0e-13", "1.0e-14"};
    return texts;
}

double extrapolationLimitValue(int index) {
    if (index < 0 || index >= kExtrapolationLimitCount)
        throw std::out_of_range("Subscript out of range: extrapolation limit " + std::to_string(index));
    // The value is parsed from the same text the list shows, so an entry's number and its label
    // cannot disagree.
    return parseNumber(extrapolationLimitTexts()[static_cast<size_t>(index)]);
}

// Compares exactly and returns the first match. A value from extrapolationLimitValue(3) finds
// index 3; a BER computed another way that differs even in its last bit gives -1.
int extrapolationLimitIndexOf(double ber) {
    for (int i = 0; i < kExtrapolationLimitCount; ++i)
        if (extrapolationLimitValue(i) == ber)
            return i;
    return -1;
}
