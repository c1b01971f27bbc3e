// SPDX-License-Identifier: MIT
// What the bathtub chart draws of a record and its fit: the measured points and the fitted curves.
#pragma once

#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "MeasurementRecord.h"

// The measured points of a record in the chart's accepted-point series 0 and 1, x in UI, after emptying
// them. The record's eye geometry must be derived.
void plotMeasuredPoints(const MeasurementRecord& record, BathtubChartModel& chart);

// The fitted curves of an outcome in the chart's series 4 and 5.
void plotFittedCurves(const FitOutcome& outcome, BathtubChartModel& chart);
