// SPDX-License-Identifier: MIT
// Where a run's setup comes from: the session asks once, as the run starts, right before it announces
// the measurement. The setup page answers from its lists; the command line from its options.
#pragma once

#include "SetupParameters.h"

#include <map>
#include <string>

struct RunSetup {
    SetupParameters setup;
    // The start delays typed by hand, ps; taken only when setup.manualStartEdges. None that is not a
    // number: the run's check of the edges refuses 0 and 0 with its message.
    double leftStartPS = 0;
    double rightStartPS = 0;
    // What the run is labelled with where it is stored (runLabels: "lane" "0"...); none for a run
    // without labels.
    std::map<std::string, std::string> labels;
};

class SetupSource {
public:
    virtual ~SetupSource() = default;
    virtual RunSetup runSetup() = 0;
};
