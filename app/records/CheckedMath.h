// SPDX-License-Identifier: MIT
// Arithmetic that stops with a clear fault where a result would otherwise turn into inf, NaN or a
// wrapped integer. Non-finite operands pass through quietly: they come from routines that return them
// on purpose, and the caller decides what they mean.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

class ArithmeticFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace checked {

inline bool finite(double a) {
    return std::isfinite(a);
}

// Raises the fault the floating-point unit would flag: overflow from finite operands, or an invalid
// operation (inf - inf, 0 x inf) that makes NaN out of operands that were not NaN.
inline double result(double r, double a, double b) {
    if (std::isinf(r) && finite(a) && finite(b))
        throw ArithmeticFault("Overflow");
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b))
        throw ArithmeticFault("Overflow (invalid floating-point operation)");
    return r;
}

inline double add(double a, double b) {
    return result(a + b, a, b);
}
inline double sub(double a, double b) {
    return result(a - b, a, b);
}
inline double mul(double a, double b) {
    return result(a * b, a, b);
}

inline double div(double a, double b) {
    if (b == 0.0)
        throw ArithmeticFault("Division by zero");
    return result(a / b, a, b);
}

// Natural logarithm; the logarithm of zero or of a negative number is a fault.
inline double ln(double a) {
    if (a <= 0.0)
        throw ArithmeticFault("Invalid argument: logarithm of a non-positive number");
    return std::log(a);
}

// Converts to a 32-bit float; a finite value beyond its range is an overflow.
inline float toSingle(double a) {
    if (finite(a) && std::fabs(a) > static_cast<double>(std::numeric_limits<float>::max()))
        throw ArithmeticFault("Overflow");
    return static_cast<float>(a);
}

// 16-bit signed integer arithmetic that refuses to wrap.
inline int16_t int16(long v) {
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        throw ArithmeticFault("Overflow");
    return static_cast<int16_t>(v);
}

} // namespace checked
