// SPDX-License-Identifier: MIT
// The eyes of the accuracy survey (docs/accuracy.md), for every benchmark that reports per eye, so that
// their figures can be set side by side.
#pragma once

#include "EyeModel.h"
#include "SimulatedInstrument.h"

#include <vector>

struct SurveyEye {
    const char* name;
    SimulatedModel model;
    const char* key; // the connection key of the instrument model
    EyeParameters eye;
    int minPointsPerEdge = 4; // the setup page's default; a steep edge gets fewer points above 1e-8
};

// The eyes in the order of docs/accuracy.md, each centred 1 ps off where the default bench places it.
inline std::vector<SurveyEye> surveyEyes() {
    std::vector<SurveyEye> eyes = {
        {"2.5 Gb/s, RJ 4.8, DJ 38, density 0.75, QX460", SimulatedModel::QX460, "QX460-GPIB",
         EyeParameters{2.5e9, 4.8, 38, 0, 0.75}},
        {"5 Gb/s, RJ 3, DJ 20, density 0.6, QX318", SimulatedModel::QX318, "QX318-GPIB",
         EyeParameters{5e9, 3, 20, 0, 0.6}},
        {"6.25 Gb/s, RJ 2.5, DJ 25, density 0.2, QX318", SimulatedModel::QX318, "QX318-GPIB",
         EyeParameters{6.25e9, 2.5, 25, 0, 0.2}},
        {"8 Gb/s, RJ 2, DJ 10, density 0.5, QX318", SimulatedModel::QX318, "QX318-GPIB",
         EyeParameters{8e9, 2, 10, 0, 0.5}},
        {"10 Gb/s, RJ 2, DJ 15, density 0.5, QX316", SimulatedModel::QX316, "QX316-GPIB",
         EyeParameters{10e9, 2, 15, 0, 0.5}},
        {"12.5 Gb/s, RJ 1.5, DJ 12, density 1, QX460", SimulatedModel::QX460, "QX460-GPIB",
         EyeParameters{12.5e9, 1.5, 12, 0, 1}},
        {"16 Gb/s, RJ 1, DJ 6, density 0.3, QX460, 3 points an edge", SimulatedModel::QX460, "QX460-GPIB",
         EyeParameters{16e9, 1, 6, 0, 0.3}, 3},
        {"10 Gb/s, RJ 1, sinusoidal DJ 20, density 0.5, QX318", SimulatedModel::QX318, "QX318-GPIB",
         EyeParameters{10e9, 1, 20, 0, 0.5, DjShape::Sine}},
        {"4 Gb/s, RJ 3, uniform DJ 40, density 0.4, QX316", SimulatedModel::QX316, "QX316-GPIB",
         EyeParameters{4e9, 3, 40, 0, 0.4, DjShape::Uniform}},
    };
    for (SurveyEye& s : eyes) {
        const double ui = 1e12 / s.eye.dataRateHz;
        // As the default bench places it: the QX460's delay runs over one bit period, the others' around 0.
        s.eye.eyeCenterPS = (s.model == SimulatedModel::QX460 ? ui / 2 : 0) + 1.0;
    }
    return eyes;
}
