// SPDX-License-Identifier: MIT
// "quindle-cli campaign": every entry of a plan measured, the runs of different instruments at once, each
// run logged and recorded in a results store with its provenance.
#pragma once

#include "ResultStore.h"

#include <iosfwd>
#include <optional>
#include <string>

struct CampaignOptions {
    std::string planFile;
    std::string db; // the results store; empty: quindle.db in the logs folder
    std::string logsFolder = ".";
    bool dryRun = false;     // check the plan and the instruments, estimate the time, measure nothing
    bool resume = false;     // skip the runs the store already holds for this plan
    std::string bus = "sim"; // as measure takes it
    std::string benchFile;
    std::optional<double> simSpeed;
    // Runs measured at once, each on an instrument of its own, from 1 (the plan's order) to 64; 0: one per
    // instrument of the plan, at most 8.
    int jobs = 0;
};

// Runs the campaign. Progress and every run's own lines go to `err` (each line of a run prefixed "[run N] "
// when runs go at once), one line per finished run to `out`.
// Returns 0 when every run was measured with figures and stored, 1 when a run failed, gave no figures or
// could not be stored, or the campaign was stopped early, 2 when the plan, the logs folder or the store
// cannot be used, or without `resume` the store holds runs of this plan already (nothing is measured then).
int runCampaign(const CampaignOptions& options, std::ostream& out, std::ostream& err);
