// SPDX-License-Identifier: MIT
// Number text as the user and the files see it, and the parsing of numbers read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// General number format: at most 15 significant digits, trailing zeros dropped; plain decimals for
// magnitudes from 1E-05 up to below 1E+15, otherwise a mantissa and "E", a sign and at least two
// exponent digits (1E-12, 2.5E-09, 1E+15).
std::string formatGeneral(double value);

// A frequency in Hz in the unit that reads at a glance: "31 MHz", "10.3125 GHz", "500 Hz"; the number in
// the general form above. Not one of the fixed patterns: for messages that explain, never for a figure.
std::string formatFrequency(double hz);

// "##,##0.00" (decimals 2) or "##,##0.0000" (decimals 4): thousands grouped by commas, at least one
// integer digit, exactly `decimals` decimals, halves rounded away from zero.
std::string formatGrouped(double value, int decimals);

// "Scientific": one integer digit, two decimals, "E", sign, at least two exponent digits (2.50E-09).
std::string formatScientific(double value);

// "0.0000E-00": four decimals and at least two exponent digits, signed only when negative (2.5000E09).
std::string formatExponent4(double value);

// "00": a whole number with at least two digits (01, 99, 100).
std::string formatTwoDigits(long value);

// Reads a decimal number (plain or exponent form, a point as separator, blanks around it allowed); the
// result is always finite. Throws std::invalid_argument for text that is not a number ("nan" and "inf"
// included), std::overflow_error beyond double range.
double parseNumber(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour; throws std::overflow_error when
// the result does not fit 16 bits (NaN included).
int16_t toInt16(double value);

// parseNumber followed by toInt16.
int16_t parseInt16(std::string_view text);
