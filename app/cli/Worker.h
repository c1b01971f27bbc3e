// SPDX-License-Identifier: MIT
// "quindle-cli worker": a bench PC's share of a lab's queue. It takes the queued runs whose instrument it
// can reach, measures them (different instruments at once, each instrument's in plan order), stores each
// in its row and takes the next; "campaign PLAN --queue" fills the queue.
#pragma once

#include "CampaignPlan.h"
#include "ResultStore.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct WorkerOptions {
    std::string db; // the results store that holds the queue
    std::string bus = "sim";
    std::string benchFile;
    std::optional<double> simSpeed;
    std::string logsFolder = ".";
    bool untilEmpty = false; // end once nothing this worker can reach is queued
    int jobs = 0;            // runs measured at once at most, each on an instrument of its own; 0: 8
    std::string name;        // how the store names this worker; empty: HOST:PID
    // Descriptions of the testers on this bench that the program has no driver of its own for: queued
    // runs of those models are measured only by workers that were given their description.
    std::vector<std::string> modelFiles;
};

// Takes runs until interrupted (or, with untilEmpty, until none it can reach is left). A first interrupt
// lets the runs in progress end and be stored; a second abandons them, stored as abandoned. One line per
// run to `out`, the runs' own lines to `err` (each prefixed with its run when runs may go at once).
// Returns 0, or 2 when the store or the logs folder cannot be used.
int runWorker(const WorkerOptions& options, std::ostream& out, std::ostream& err);

// "campaign PLAN --queue": checks the plan and stores its runs as queued, touching no instrument; the last
// line on `out` is the campaign's id alone. Without `resume` a store that holds runs of this plan refuses
// it. Returns 0, or 2 when the plan or the store cannot be used.
int queueCampaign(const std::string& planFile, const std::string& db, bool resume, std::ostream& out,
                  std::ostream& err);
