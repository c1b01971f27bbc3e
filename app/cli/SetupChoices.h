// SPDX-License-Identifier: MIT
// The setup a measurement asks for, as text from the command line or a campaign plan, checked against
// what the setup page's lists offer.
#pragma once

#include "Measure.h"
#include "SetupLists.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// A value the setup does not take; what() names the option and why.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The setup options by name, without their dashes: what `measure` takes and a plan's setup tables hold.
inline constexpr const char* kSetupOptionNames[] = {
    "upper",        "lower",        "limit",      "errors",    "max-accum", "min-points", "step",
    "manual-edges", "back-to-back", "accumulate", "target-tj", "max-time",  "retries"};

// The setup a measure command asks for: each value the one given, or the setup page's default.
struct SetupChoices {
    std::string upper, lower, limit, errors, maxAccum, minPoints, step, accumulate, targetTJ, maxTime,
        retries;
    std::vector<std::string> manualEdges;
    bool backToBack = false;
};

// The position of `text` in one of the setup page's lists; anything the list does not offer throws
// UsageError naming `option`.
int listIndex(const std::string& option, const std::string& text, const SetupList& list);

// Puts the choices into `o.setup` (and the typed start edges), for the model `o.model`: the options named
// in `given` (names without dashes) as chosen, the others the page's defaults. Throws UsageError for a
// value the page does not offer.
void applySetup(const SetupChoices& choices, const std::set<std::string>& given, MeasureOptions& o);
