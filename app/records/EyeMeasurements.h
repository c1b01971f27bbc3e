// SPDX-License-Identifier: MIT
// What an instrument's eye measurement gives back, and how a run takes it into the measurement record.
#pragma once

#include "MeasurementRecord.h"

#include <cstdint>
#include <optional>

// A field left empty was not measured: the record keeps what it holds there.
struct EyeMeasurements {
    // Whether the data rate was valid (greater than 0), and so the measurement usable.
    bool valid = false;
    std::optional<double> Frequency;   // the data rate as read, Hz, also when it is not valid
    std::optional<double> bitPeriodPS; // 1e12 / Frequency, ps
    std::optional<int16_t> minDelayPS; // the instrument's delay range, whole ps
    std::optional<int16_t> maxDelayPS;
    // The eye width and the delay of its centre, ps; not read where the start edges are typed by hand.
    std::optional<double> EyeWidth;
    std::optional<double> EyeCenter;
};

// Writes what `eye` measured into the record; with both the eye width and centre, also the start delays
// and the eye crossing they give. Returns whether the measurement was valid.
inline bool takeEyeMeasurements(MeasurementRecord& r, const EyeMeasurements& eye) {
    const auto take = [](auto& field, const auto& value) {
        if (value)
            field = *value;
    };
    take(r.Frequency, eye.Frequency);
    take(r.bitPeriodPS, eye.bitPeriodPS);
    take(r.minDelayPS, eye.minDelayPS);
    take(r.maxDelayPS, eye.maxDelayPS);
    take(r.EyeWidth, eye.EyeWidth);
    take(r.EyeCenter, eye.EyeCenter);
    if (eye.EyeWidth && eye.EyeCenter)
        deriveStartEdges(r);
    return eye.valid;
}
