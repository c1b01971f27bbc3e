// SPDX-License-Identifier: MIT
// The figures of the results page as text: caption, value label and formatted value, in page order.
#pragma once

#include "FitResults.h"
#include "MeasurementRecord.h"

#include <string>
#include <vector>

struct ResultsRow {
    std::string label;   // the value label's name, e.g. "CRTJPSValue"
    std::string caption; // the caption beside it, e.g. "TJ (ps):"
    std::string value;   // the value in the label's format; empty where the page shows nothing
};

// The jitter figures (eye opening, TJ, DJ, RJ) are empty when the fit has none (hasJitterFigures), and
// so is an intersect the fitted curve did not reach.
std::vector<ResultsRow> resultsPageRows(const MeasurementRecord& record, const FitResults& fit);
