// SPDX-License-Identifier: MIT
// The choices the setup page offers for each setup value, their default positions, and the setup they
// give: one place for the page's lists and for the command line that takes the same values.
#pragma once

#include "SetupParameters.h"

#include <optional>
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

// What the page's lists show, as their texts.
struct SetupListTexts {
    std::string upperBERLimit;
    std::string lowerBERLimit;
    // None when the list shows no entry: a limit read from a file that the list does not offer.
    std::optional<std::string> extrapolationLimit;
    std::string errorsPerPoint;
    std::string maxAccumTimeSec;
    std::string minPointsPerEdge;
    std::string stepSizePS;
};

// `setup` with the values the lists show; a limit list that shows no entry keeps the limit, and the
// limit's position is the pick's to set. Throws, as parseNumber and parseInt16 do, for text that is no
// entry of a list.
SetupParameters setupFromLists(const SetupListTexts& texts, SetupParameters setup);

struct StartEdges {
    double leftPS = 0;
    double rightPS = 0;
};

// The start delays typed in the page's two boxes, ps. Both must be numbers: text that is not one (or
// not finite) in either box gives no edges (both 0), which the run's check of the edges refuses.
StartEdges typedStartEdges(const std::string& leftText, const std::string& rightText);

// The positions the page's lists move to, counted from 0; none leaves a list where it is.
struct SetupListPositions {
    std::optional<int> upperBERLimit;
    std::optional<int> lowerBERLimit;
    std::optional<int> extrapolationLimit;
    std::optional<int> errorsPerPoint;
    std::optional<int> maxAccumTimeSec;
    std::optional<int> minPointsPerEdge;
    std::optional<int> stepSizePS;
};

// A switch to or from back-to-back mode: the lower limit, the points, the step and the errors go to the
// mode's defaults; the extrapolation limit and the accumulation time stay. The upper list is not among
// them: each mode has an upper list of its own (upperLimitList), filled anew at its default.
SetupListPositions backToBackPositions(bool backToBack);

// "Reset To Default": every list at the normal mode's default, whichever mode is on; in back-to-back
// mode the upper list keeps its six entries and shows its "1.0e-3".
SetupListPositions resetPositions(bool backToBack);
