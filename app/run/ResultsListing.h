// SPDX-License-Identifier: MIT
// What the desktop program's Results window lists of a store and how it picks a measurement's log: plain
// functions, so that the window only shows them.
#pragma once

#include "ResultStore.h"

#include <map>
#include <string>
#include <vector>

// The headings of the listing's columns.
std::vector<std::string> resultsColumns();
// One measurement's cells under resultsColumns(): id, start time, labels ("lane=0, temperature=25"),
// status, the fit that made the figures, TJ, DJ, RJ sigma and eye opening in ps as the pages show figures (""
// where there is none).
std::vector<std::string> resultsRow(const StoredMeasurement& measurement);

// `text`, or "not recorded" where the store holds nothing for it.
std::string orNotRecorded(const std::string& text);

// A measurement's labels as one text, "lane=0, temperature=25"; empty without labels.
std::string joinedLabels(const std::map<std::string, std::string>& labels);

// One line of a measurement's details: a caption and its text.
struct ResultsDetail {
    std::string caption;
    std::string text;
};
// Where a measurement comes from and how it ended, as the Results window details the one selected: the
// instrument model and identification, the connection and address, the fit, the log file, the labels,
// the status with the messages and the reason it ended, the times, the campaign entry when a campaign
// measured it, and the software and host that recorded it. A field the store does not hold reads "not
// recorded".
std::vector<ResultsDetail> resultsDetails(const StoredMeasurement& measurement);

// What the figures of a run still measuring are.
inline constexpr char kFiguresSoFarText[] =
    "so far: the run's fit of its points at its last heartbeat, without intervals until the run ends";

// A filter typed as "LABEL=VALUE", several separated by spaces or commas; empty lets all through. Throws
// std::invalid_argument naming the part that is not LABEL=VALUE.
StoreFilter labelFilter(const std::string& text);

// The log to read a stored measurement from: its own log file when it is still there unchanged (its
// SHA-256 as stored), otherwise a copy of the stored text written to a new file in `folder`. Throws
// std::runtime_error when the copy cannot be written.
std::string storedLogPath(const StoredMeasurement& measurement, const std::string& folder);
