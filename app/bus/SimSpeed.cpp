// SPDX-License-Identifier: MIT
// The pace of the simulated bench from "--sim-speed"; apart from the bus, so that reading the options
// does not bring the bench along.
#include "SimSpeed.h"

#include "NumberFormat.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>

std::optional<double> parseSimSpeed(const std::string& text) {
    if (text == "max")
        return std::nullopt;
    double speed = 0;
    try {
        speed = parseNumber(text);
    } catch (const std::exception&) {
        throw std::invalid_argument("--sim-speed: 'max' or a number of virtual seconds per second, not '" +
                                    text + "'");
    }
    // From ten times slower than a real instrument to a million times faster.
    if (!(speed >= 0.1 && speed <= 1e6))
        throw std::invalid_argument("--sim-speed must be from 0.1 to 1000000, or max, not " + text);
    return speed;
}

double testSpeedup() {
    const char* text = std::getenv("QUINDLE_TEST_SPEEDUP");
    if (text == nullptr)
        return 1;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 1 && value <= 1e4 ? value : 1;
}
