// SPDX-License-Identifier: MIT
// The connection dialog's check of the GPIB address, before any connection is touched.
#include "GpibAddressCheck.h"

#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

TEST(GpibAddressCheckTest, TakesANumberFromOneToThirtyRoundedHalvesToEven) {
    const std::string notANumber = "Must enter a number for GPIB address";
    // Each case is the typed text, the accepted address or none, and the message. "0.5" rounds to
    // 0 and is refused. "7.5" goes up to 8 and "6.5" down to 6, so halves go to the even
    // neighbour. "1e999" overflows and counts as not a number, while "1e300" parses and is refused
    // by range.
    const std::vector<std::tuple<std::string, std::optional<int16_t>, std::string>> cases = {
        {"0", std::nullopt, "Illegal GPIB address: 0"},
        {"31", std::nullopt, "Illegal GPIB address: 31"},
        {"0.5", std::nullopt, "Illegal GPIB address: 0"},
        {"1e300", std::nullopt, "Illegal GPIB address: 1E+300"},
        {"abc", std::nullopt, notANumber},
        {"1e999", std::nullopt, notANumber},
        {"7.5", 8, ""},
        {"6.5", 6, ""},
        {"1", 1, ""},
        {"30", 30, ""}};
    for (const auto& [text, address, message] : cases) {
        const GpibAddressCheck check = checkGpibAddress(text);
        // Streaming the text labels a failing case with its input.
        EXPECT_EQ(check.address, address) << text;
        EXPECT_EQ(check.message, message) << text;
    }
}

} // namespace
