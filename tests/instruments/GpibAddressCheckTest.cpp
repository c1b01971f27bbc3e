// SPDX-License-Identifier: MIT
// The connection dialog's check of the GPIB address, before any connection is touched.
#include "GpibAddressCheck.h"

#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

TEST(GpibAddressCheckTest, TakesANumberFromOneToThirtyRoundedHalvesToEven) {
    const std::vector<std::tuple<std::string, std::optional<int16_t>, std::string>> cases = {
        {"0", std::nullopt, "Illegal GPIB address: 0"},
        {"31", std::nullopt, "Illegal GPIB address: 31"},
        {"abc", std::nullopt, "Must enter a number for GPIB address"},
        {"", std::nullopt, "Must enter a number for GPIB address"},
        {"1e999", std::nullopt, "Must enter a number for GPIB address"},
        {"40000", std::nullopt, "Illegal GPIB address: 40000"},
        {"1e300", std::nullopt, "Illegal GPIB address: 1E+300"},
        {"0.5", std::nullopt, "Illegal GPIB address: 0"},
        {"7.5", 8, ""},
        {"6.5", 6, ""},
        {"30.5", 30, ""},
        {"1", 1, ""},
        {"30", 30, ""},
        {"17", 17, ""},
    };
    for (const auto& [text, address, message] : cases) {
        const GpibAddressCheck check = checkGpibAddress(text);
        EXPECT_EQ(check.address, address) << text;
        EXPECT_EQ(check.message, message) << text;
    }
}

} // namespace
