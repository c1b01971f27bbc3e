// SPDX-License-Identifier: MIT
// Number text as the user and the files see it, and the parsing of numbers read back.
#include "NumberFormat.h"

#include "TerminalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// A finite double as 15 significant decimal digits: value = d0.d1d2... x 10^exponent.
// All patterns round from these digits, so a value prints the same whatever pattern shows it.
struct Decimal {
    bool negative = false;
    std::string digits; // 15 digits, digits[0] non-zero unless the value is zero
    int exponent = 0;
};

Decimal toDecimal(double value) {
    // to_chars is exact and, unlike printf, ignores the process locale.
    char buffer[40];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14)
            .ptr;
    Decimal d;
    d.negative = std::signbit(value) && value != 0.0;
    d.digits.push_back(buffer[0]);
    d.digits.append(buffer + 2, 14);
    // "d.dddddddddddddde+XX": the exponent's sign at 17, its digits from 18.
    std::from_chars(buffer + 18, end, d.exponent);
    if (buffer[17] == '-')
        d.exponent = -d.exponent;
    if (value == 0.0)
        d.exponent = 0;
    return d;
}

bool isZero(const std::string& digits) {
    return digits.find_first_not_of('0') == std::string::npos;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one. The result may grow by a
// digit ("999" -> "1000"), which raises the exponent.
void roundDigits(Decimal& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits = "0";
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (d.digits[static_cast<size_t>(i)] == '9') {
                d.digits[static_cast<size_t>(i)] = '0';
            } else {
                ++d.digits[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        }
    }
    if (d.digits.empty() || isZero(d.digits)) {
        d.digits = "0";
        d.exponent = 0;
    }
}

std::string nonFinite(double value) {
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

std::string exponentText(int exponent, bool signWhenPositive) {
    std::string text;
    if (exponent < 0)
        text += '-';
    else if (signWhenPositive)
        text += '+';
    const int magnitude = std::abs(exponent);
    if (magnitude < 10)
        text += '0';
    text += std::to_string(magnitude);
    return text;
}

// Mantissa with `decimals` decimals and an exponent, from a value's 15 digits.
std::string formatMantissaExponent(double value, int decimals, bool signWhenPositive) {
    if (!std::isfinite(value))
        return nonFinite(value);
    Decimal d = toDecimal(value);
    roundDigits(d, decimals + 1);
    d.digits.resize(static_cast<size_t>(decimals) + 1, '0');
    std::string text = d.negative && !isZero(d.digits) ? "-" : "";
    text += d.digits[0];
    if (decimals > 0) {
        text += '.';
        text.append(d.digits, 1);
    }
    text += 'E';
    text += exponentText(d.exponent, signWhenPositive);
    return text;
}

// Rough decimal exponent of well-formed number text, enough to tell an overflow from an underflow. The
// written exponent may have any number of digits: it saturates instead of wrapping.
long decimalMagnitude(std::string_view body) {
    constexpr long kSaturated = std::numeric_limits<long>::max() / 4;
    const size_t e = body.find_first_of("eE");
    const std::string_view mantissa = body.substr(0, e);
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view power = body.substr(e + 1);
        const bool negative = !power.empty() && power.front() == '-';
        if (!power.empty() && (power.front() == '+' || negative))
            power.remove_prefix(1);
        const auto [end, error] = std::from_chars(power.data(), power.data() + power.size(), exponent);
        if (error == std::errc::result_out_of_range || exponent > kSaturated)
            exponent = kSaturated;
        if (negative)
            exponent = -exponent;
    }
    // Position of the first significant digit relative to the decimal point.
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return -1; // zero
    // The mantissa's own digits are bounded by the text's length, far below the saturated exponent.
    const long shift =
        first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1);
    return exponent + shift;
}

} // namespace

std::string formatGeneral(double value) {
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0.0)
        return "0";
    Decimal d = toDecimal(value);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    std::string text = d.negative ? "-" : "";
    if (d.exponent >= -5 && d.exponent < 15) {
        if (d.exponent < 0) {
            text += "0.";
            text.append(static_cast<size_t>(-d.exponent - 1), '0');
            text += d.digits;
        } else {
            const size_t integerDigits = static_cast<size_t>(d.exponent) + 1;
            if (d.digits.size() <= integerDigits) {
                text += d.digits;
                text.append(integerDigits - d.digits.size(), '0');
            } else {
                text.append(d.digits, 0, integerDigits);
                text += '.';
                text.append(d.digits, integerDigits);
            }
        }
        return text;
    }
    text += d.digits[0];
    if (d.digits.size() > 1) {
        text += '.';
        text.append(d.digits, 1);
    }
    text += 'E';
    text += exponentText(d.exponent, true);
    return text;
}

std::string formatFrequency(double hz) {
    static const struct {
        double scale;
        const char* unit;
    } kUnits[] = {{1e9, " GHz"}, {1e6, " MHz"}, {1e3, " kHz"}};
    for (const auto& u : kUnits)
        if (std::fabs(hz) >= u.scale && std::isfinite(hz))
            return formatGeneral(hz / u.scale) + u.unit;
    return formatGeneral(hz) + " Hz";
}

std::string formatGrouped(double value, int decimals) {
    if (!std::isfinite(value))
        return nonFinite(value);
    Decimal d = toDecimal(value);
    roundDigits(d, d.exponent + 1 + decimals);

    // Integer and fraction digits of the rounded value.
    std::string integer;
    std::string fraction;
    if (d.digits == "0") {
        integer = "0";
    } else if (d.exponent < 0) {
        integer = "0";
        fraction.assign(static_cast<size_t>(-d.exponent - 1), '0');
        fraction += d.digits;
    } else {
        const size_t integerDigits = static_cast<size_t>(d.exponent) + 1;
        integer = d.digits.substr(0, integerDigits);
        integer.resize(integerDigits, '0');
        if (d.digits.size() > integerDigits)
            fraction = d.digits.substr(integerDigits);
    }
    fraction.resize(static_cast<size_t>(decimals), '0');

    std::string grouped;
    for (size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            grouped += ',';
        grouped += integer[i];
    }
    const bool negative = d.negative && d.digits != "0";
    std::string text = negative ? "-" : "";
    text += grouped;
    if (decimals > 0)
        text += '.' + fraction;
    return text;
}

std::string formatScientific(double value) {
    return formatMantissaExponent(value, 2, true);
}

std::string formatExponent4(double value) {
    return formatMantissaExponent(value, 4, false);
}

std::string formatTwoDigits(long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < 2)
        digits.insert(digits.begin(), '0');
    return value < 0 ? "-" + digits : digits;
}

double parseNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);

    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // A number starts with a digit or a point: this refuses a second sign, and the "nan" and "inf"
    // that from_chars would take.
    if (body.empty() || !(body.front() == '.' || (body.front() >= '0' && body.front() <= '9')))
        throw std::invalid_argument("Type mismatch: '" + terminalSafe(text) + "' is not a number");

    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error == std::errc::result_out_of_range && end == body.data() + body.size()) {
        // Beyond the double range: a tiny value reads as zero, a huge one is an overflow.
        if (decimalMagnitude(body) > 0)
            throw std::overflow_error("Overflow: '" + terminalSafe(text) + "' is too large");
        value = 0.0;
    } else if (error != std::errc() || end != body.data() + body.size()) {
        throw std::invalid_argument("Type mismatch: '" + terminalSafe(text) + "' is not a number");
    }
    return negative ? -value : value;
}

int16_t toInt16(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        throw std::overflow_error("Overflow: " + formatGeneral(value) + " does not fit a 16-bit integer");
    return static_cast<int16_t>(rounded);
}

int16_t parseInt16(std::string_view text) {
    return toInt16(parseNumber(text));
}
