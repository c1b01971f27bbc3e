// SPDX-License-Identifier: MIT
// The choices the setup page offers for each setup value, their default positions, and the setup they
// give: one place for the page's lists and for the command line that takes the same values.
#pragma once

#include "SetupParameters.h"

#include <string>
#include <vector>

struct SetupList {
    std::vector<std::string> entries; // in list order, as shown
    int defaultIndex = 0;             // position selected by default (counted from 0)
};

// Upper measurement limit: "1.0e-3" to "1.0e-6"; in back-to-back mode "1.0e-1" to "1.0e-6", where the
// default depends on the instrument (InstrumentModels.h): "1.0e-3" for a QX460 connection, "1.0e-2"
// for any other.
SetupList upperLimitList(bool backToBack, const std::string& connectionType);
// Lower measurement limit: "1.0e-4" to "1.0e-12"; default "1.0e-8" ("1.0e-11" in back-to-back mode).
SetupList lowerLimitList(bool backToBack);
// Extrapolation limit: "1.0e-3" to "1.0e-14"; default "1.0e-12".
SetupList extrapolationLimitList();
// Minimum errors per point: "10", "100", "1000"; default "10".
SetupList errorsPerPointList();
// Maximum accumulation time per point, s: "1" to "10000"; default "10".
SetupList maxAccumTimeList();
// Minimum points per edge: "2" to "10"; default "4" ("2" in back-to-back mode).
SetupList minPointsPerEdgeList(bool backToBack);
// Delay step, ps: "1" to "10"; default "1".
SetupList stepSizeList();

// The setup the page gives with every list at its default position and auto align on.
SetupParameters defaultSetup(bool backToBack, const std::string& connectionType);

// The position of `value` among the numeric entries of `list`, or -1 when the list does not offer it.
int indexOfValue(const SetupList& list, double value);
