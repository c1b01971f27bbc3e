// SPDX-License-Identifier: MIT
// The connection dialog's check of the GPIB address.
#include "GpibAddressCheck.h"

#include "NumberFormat.h"

#include <cmath>
#include <exception>

namespace {

constexpr int kLowestAddress = 1;
constexpr int kHighestAddress = 30;

} // namespace

// Any exception from parseNumber counts as no number. Rounding takes halves to even, so "30.5"
// gives 30 and is taken, while "0.4" gives 0 and is refused. The negated test also refuses NaN,
// because every comparison with NaN is false.
GpibAddressCheck checkGpibAddress(const std::string& text) {
    double number = 0;
    try {
        number = parseNumber(text);
    } catch (const std::exception&) {
        return {std::nullopt, "Must enter a number for GPIB address"};
    }
    const double address = std::nearbyint(number);
    if (!(address >= kLowestAddress && address <= kHighestAddress))
        return {std::nullopt, "Illegal GPIB address: " + formatGeneral(address)};
    return {static_cast<int16_t>(address), {}};
}
