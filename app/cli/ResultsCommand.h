// SPDX-License-Identifier: MIT
// `quindle-cli results`: lists, exports, shows and writes back measurements from a results store, and
// plots a figure of many of them.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

struct FigurePlotData;

struct ResultsOptions {
    std::string db = "quindle.db";    // an SQLite file or a postgresql:// URL
    std::vector<std::string> where;   // LABEL=VALUE, each must match
    std::string since;                // a date or a time, UTC
    std::vector<std::string> figures; // the figures the table and the CSV show; the headline four if none
    std::string csvFile;
    bool json = false;
};

// Draws a plot into a PNG or PDF file; an empty string when it did, otherwise why not.
using PlotRenderer = std::function<std::string(const FigurePlotData& plot, const std::string& path)>;

// LABEL=VALUE split at the first '='; throws std::invalid_argument when there is none or no label.
std::pair<std::string, std::string> parseWhere(const std::string& text);
// "2026-12-09", "2026-12-09T05:06", "2026-12-09 05:06:20" or "2026-12-09T05:06:20.123Z" as the store
// writes times, "2026-12-09T05:06:20.123Z"; throws std::invalid_argument for anything else.
std::string normalizedSince(const std::string& text);

// Each returns the exit status: 0, or 1 after saying on `err` what went wrong.
int runResultsList(const ResultsOptions& options, std::ostream& out, std::ostream& err);
int runResultsShow(const ResultsOptions& options, int64_t id, std::ostream& out, std::ostream& err);
// The runs of queued campaign `campaign`, each with its state: queued, running (which worker, readings so
// far, time left), done, failed, abandoned or interrupted.
int runResultsCampaign(const ResultsOptions& options, int64_t campaign, std::ostream& out, std::ostream& err);
int runResultsLog(const ResultsOptions& options, int64_t id, const std::string& logFile, std::ostream& err);
int runResultsPlot(const ResultsOptions& options, const std::string& xLabel, const std::string& figure,
                   const std::string& groupLabel, const std::string& outFile, const PlotRenderer& render,
                   std::ostream& out, std::ostream& err);
