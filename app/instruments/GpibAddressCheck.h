// SPDX-License-Identifier: MIT
// The GPIB address typed in the connection dialog, checked before any connection is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct GpibAddressCheck {
    std::optional<int16_t> address; // the primary address, 1 to 30; none when refused
    std::string message;            // why it was refused, the warning the dialog shows; empty when taken
};

// A number, rounded to the nearest whole one (halves to the even one), from 1 to 30. Text that is no
// number gives "Must enter a number for GPIB address"; a number out of range "Illegal GPIB address: "
// and the rounded number.
GpibAddressCheck checkGpibAddress(const std::string& text);
