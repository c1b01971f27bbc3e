// SPDX-License-Identifier: MIT
// The twelve extrapolation limits offered by the limit lists of the setup and bathtub pages.
#pragma once

#include <array>
#include <string>

inline constexpr int kExtrapolationLimitCount = 12;

// "1.0e-3" to "1.0e-14", in list order.
const std::array<std::string, kExtrapolationLimitCount>& extrapolationLimitTexts();

// The BER of list entry `index` (0..11).
double extrapolationLimitValue(int index);

// The list index of a BER, or -1 when the lists do not offer it.
int extrapolationLimitIndexOf(double ber);
