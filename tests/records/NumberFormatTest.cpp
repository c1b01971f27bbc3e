// SPDX-License-Identifier: MIT
// Golden texts of every number format, and the parsing of numbers read back.
#include "NumberFormat.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iomanip>
#include <limits>
#include <stdexcept>

namespace {

// Pairs an input value with the exact text the formatter must give for it.
struct Golden {
    double value;
    const char* text;
};

// GoogleTest uses this to name a failing case, and 17 digits tell apart doubles that print alike
// at lower precision.
void PrintTo(const Golden& g, std::ostream* out) {
    *out << std::setprecision(17) << g.value;
}

class GeneralFormat : public testing::TestWithParam<Golden> {};

TEST_P(GeneralFormat, WritesTheGoldenText) {
    EXPECT_EQ(formatGeneral(GetParam().value), GetParam().text);
}

// Negative zero loses its sign. 5e-324, the smallest subnormal, still gets 15 significant digits.
// 99999.99999999999 rounds at the fifteenth digit and carries up to "100000".
INSTANTIATE_TEST_SUITE_P(
    Goldens, GeneralFormat,
    testing::Values(Golden{0, "0"}, Golden{-0.0, "0"}, Golden{12, "12"}, Golden{-41, "-41"},
                    Golden{1e10, "10000000000"}, Golden{2.5e9, "2500000000"}, Golden{84.7, "84.7"},
                    Golden{0.001, "0.001"}, Golden{0.5, "0.5"}, Golden{-0.25, "-0.25"},
                    // The switch-over: plain down to 1E-05 and up to below 1E+15.
                    Golden{1e-5, "0.00001"}, Golden{1.5e-5, "0.000015"}, Golden{9.99e-6, "9.99E-06"},
                    Golden{1e-6, "1E-06"}, Golden{1e-12, "1E-12"}, Golden{2.5e-9, "2.5E-09"},
                    Golden{-2.5e-9, "-2.5E-09"}, Golden{123456789012345, "123456789012345"},
                    Golden{1e15, "1E+15"}, Golden{1.5e300, "1.5E+300"},
                    Golden{5e-324, "4.94065645841247E-324"},
                    // At most 15 significant digits.
                    Golden{0.1 + 0.2, "0.3"}, Golden{1.0 / 3, "0.333333333333333"},
                    Golden{2.0 / 3 * 1e-9, "6.66666666666667E-10"}, Golden{99999.99999999999, "100000"},
                    Golden{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                    Golden{std::numeric_limits<double>::infinity(), "Infinity"},
                    Golden{-std::numeric_limits<double>::infinity(), "-Infinity"}));

// The texts keep 15 significant digits, so reading one back is only expected to come within a
// relative 1e-14 of the value, not to match it exactly.
TEST(GeneralFormat, EveryTextReadsBackToTheRoundedValue) {
    for (double v : {1e-12, 2.5e-9, 84.7, -41.0, 1e10, 0.3, 1.0 / 3, 6.02214076e23, 1e-300, 9.99e-6}) {
        const double back = parseNumber(formatGeneral(v));
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << formatGeneral(v);
    }
}

// Values are rounded to the given number of decimals, with a comma between each group of three
// integer digits.
TEST(GroupedFormat, GroupsThousandsAndRoundsHalvesAway) {
    EXPECT_EQ(formatGrouped(1234.5, 2), "1,234.50");
    EXPECT_EQ(formatGrouped(12.3456, 2), "12.35");
    EXPECT_EQ(formatGrouped(0, 2), "0.00");
    EXPECT_EQ(formatGrouped(0.9399, 2), "0.94");
    EXPECT_EQ(formatGrouped(-0.123456, 4), "-0.1235");
    EXPECT_EQ(formatGrouped(1234567.891, 2), "1,234,567.89");
    EXPECT_EQ(formatGrouped(-1234.5, 2), "-1,234.50");
    // Rounding can carry into a new digit group: 999.995 becomes 1,000.00.
    EXPECT_EQ(formatGrouped(999.995, 2), "1,000.00");
    EXPECT_EQ(formatGrouped(0.005, 2), "0.01");
    EXPECT_EQ(formatGrouped(0.004, 2), "0.00");
    EXPECT_EQ(formatGrouped(-0.004, 2), "0.00"); // no minus on a value that shows as zero
    EXPECT_EQ(formatGrouped(2.675, 2), "2.68");  // rounds the decimal value, not its binary neighbour
    EXPECT_EQ(formatGrouped(100, 4), "100.0000");
    EXPECT_EQ(formatGrouped(1e-20, 2), "0.00");
}

// The exponent has at least two digits and always carries a sign.
TEST(ScientificFormat, TwoDecimalsAndASignedExponent) {
    EXPECT_EQ(formatScientific(1e-12), "1.00E-12");
    EXPECT_EQ(formatScientific(2.5e-9), "2.50E-09");
    EXPECT_EQ(formatScientific(3.5e-20), "3.50E-20");
    EXPECT_EQ(formatScientific(0.001), "1.00E-03");
    EXPECT_EQ(formatScientific(1234), "1.23E+03");
    // Rounding the mantissa can move the exponent up: 9.999e-5 gives 10.00, which is written as
    // 1.00E-04.
    EXPECT_EQ(formatScientific(9.999e-5), "1.00E-04");
    EXPECT_EQ(formatScientific(0), "0.00E+00");
    EXPECT_EQ(formatScientific(-4.567e-7), "-4.57E-07");
    // An exponent of three digits is written in full.
    EXPECT_EQ(formatScientific(1e-300), "1.00E-300");
}

// Four decimals, at least two exponent digits, and a sign only on a negative exponent.
TEST(Exponent4Format, SignOnlyWhenNegative) {
    EXPECT_EQ(formatExponent4(2.5e9), "2.5000E09");
    EXPECT_EQ(formatExponent4(1e-12), "1.0000E-12");
    EXPECT_EQ(formatExponent4(1e10), "1.0000E10");
    EXPECT_EQ(formatExponent4(0), "0.0000E00");
    // A mantissa that rounds up to 10 moves the exponent up: 9.99995e9 is written as 1.0000E10.
    EXPECT_EQ(formatExponent4(9.99995e9), "1.0000E10");
}

// 999999999 Hz is still below 1e9, so it stays in MHz with every digit kept instead of rounding up
// to 1 GHz.
TEST(FrequencyFormat, TakesTheLargestUnitTheRateReaches) {
    for (const auto& [hz, text] : std::vector<std::pair<double, std::string>>{{3.1e7, "31 MHz"},
                                                                              {1e11, "100 GHz"},
                                                                              {999999999, "999.999999 MHz"},
                                                                              {1500, "1.5 kHz"},
                                                                              {999, "999 Hz"}})
        EXPECT_EQ(formatFrequency(hz), text);
}

// Values of three or more digits are not cut down to two.
TEST(TwoDigitFormat, PadsToTwoDigits) {
    EXPECT_EQ(formatTwoDigits(1), "01");
    EXPECT_EQ(formatTwoDigits(99), "99");
    EXPECT_EQ(formatTwoDigits(100), "100");
    EXPECT_EQ(formatTwoDigits(0), "00");
}

// Leading and trailing spaces, a leading plus, no integer digits before the point, and either
// letter case of the exponent are all accepted.
TEST(ParseNumber, AcceptsPlainAndExponentForms) {
    EXPECT_EQ(parseNumber("5"), 5);
    EXPECT_EQ(parseNumber("  -41 "), -41);
    EXPECT_EQ(parseNumber("+2.5"), 2.5);
    EXPECT_EQ(parseNumber("1E-06"), 1e-6);
    EXPECT_EQ(parseNumber("2.5e-09"), 2.5e-9);
    EXPECT_EQ(parseNumber(".5"), 0.5);
    EXPECT_EQ(parseNumber("1E+15"), 1e15);
    EXPECT_EQ(parseNumber("1e-400"), 0.0); // underflow reads as zero
}

// Exponents beyond any integer width: a tiny value still reads as zero and a huge one is an overflow,
// without the exponent arithmetic wrapping on the way.
TEST(ParseNumber, ExponentsOfAnyLengthSaturate) {
    // These exponents lie beyond the range of a 64-bit integer. Shifting the exponent by the
    // mantissa's decimal places, as with 0.001, must not wrap it around.
    for (const char* tiny :
         {"0.001E-9223372036854775808", "1e-99999999999999999999", "123.4e-9223372036854775807"})
        EXPECT_EQ(parseNumber(tiny), 0.0) << tiny;
    // A huge exponent on a small mantissa, such as 0.001e+9223372036854775808, is still an
    // overflow.
    for (const char* huge : {"1E9223372036854775807", "1e99999999999999999999", "0.001e+9223372036854775808"})
        EXPECT_THROW(parseNumber(huge), std::overflow_error) << huge;
}

TEST(ParseNumber, RejectsWhatIsNotANumber) {
    // What from_chars would take as not-a-number or infinity is no number to a reader of files and replies.
    for (const char* bad : {"", "   ", "abc", "12abc", "1,5", "--5", "+-5", "1e", "5 6", "0x10", "NaN", "nan",
                            "-Infinity", "inf", "+INF"})
        EXPECT_THROW(parseNumber(bad), std::invalid_argument) << bad;
    // A well-formed number outside the double range throws overflow_error, not invalid_argument,
    // for either sign.
    EXPECT_THROW(parseNumber("1e400"), std::overflow_error);
    EXPECT_THROW(parseNumber("-1e400"), std::overflow_error);
}

// Halves round to the even neighbour, so 7.5 gives 8 and -50.5 gives -50. 32767.5 rounds to 32768,
// which is out of range and throws.
TEST(ToInt16, RoundsHalvesToEvenAndRefusesToWrap) {
    EXPECT_EQ(toInt16(7.5), 8);
    EXPECT_EQ(toInt16(6.5), 6);
    EXPECT_EQ(toInt16(-50.5), -50);
    EXPECT_EQ(toInt16(32767), 32767);
    EXPECT_EQ(toInt16(-32768), -32768);
    EXPECT_THROW(toInt16(32767.5), std::overflow_error);
    EXPECT_THROW(toInt16(40000), std::overflow_error);
    // NaN counts as out of range, so it throws overflow_error, not invalid_argument.
    EXPECT_THROW(toInt16(std::nan("")), std::overflow_error);
    // Text that does not parse throws invalid_argument before any range check.
    EXPECT_EQ(parseInt16("12"), 12);
    EXPECT_THROW(parseInt16("x"), std::invalid_argument);
}

} // namespace
