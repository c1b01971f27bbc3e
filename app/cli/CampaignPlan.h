// SPDX-License-Identifier: MIT
// A campaign plan: the measurements a campaign makes, read from a TOML file and checked whole before
// anything is measured.
//
//     [setup]                      # for every entry: measure's setup options, without their dashes
//     lower = 1e-8
//     limit = 1e-12
//
//     [[entry]]                    # one instrument, measured `repeat` times
//     model = "QX460"              # or model-file = "e40.toml", a description beside the plan
//     address = 17                 # or resource = "TCPIP0::HOST::inst0::INSTR"
//     labels = { lane = "0", temperature = 25 }
//     setup = { errors = 100 }     # over [setup], for this entry only
//     repeat = 2
#pragma once

#include "Measure.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A plan that cannot be used; what() is "FILE:LINE: reason".
class PlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CampaignEntry {
    int line = 0; // where the entry starts in the plan
    // The instrument, the setup and the fit; the bus, the log and the store are the campaign's.
    MeasureOptions measure;
    std::map<std::string, std::string> labels; // numbers and booleans as their text
    int repeat = 1;
};

struct CampaignPlan {
    std::string path;
    std::string sha256; // of the plan file's bytes
    std::vector<CampaignEntry> entries;

    // Measurements in all: every entry's repeats.
    int runs() const;
};

// Reads and checks the plan at `path`; throws PlanError for a file that cannot be read, TOML that does
// not parse, an unknown key, a value of the wrong type, a model the program has no driver for, an
// address out of range, a setup value `measure` would refuse, a repeat below 1, or no entry.
CampaignPlan readCampaignPlan(const std::string& path);
// The same for plan text `text`, named `path` in errors.
CampaignPlan parseCampaignPlan(std::string_view text, const std::string& path);
