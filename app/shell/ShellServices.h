// SPDX-License-Identifier: MIT
// What the window and its pages share: the program state and the services that wait on or ask a person.
#pragma once

#include "Clock.h"
#include "Dialogs.h"
#include "KelvaneLibrary.h"
#include "Messenger.h"
#include "ProgramState.h"
#include "RunControl.h"
#include "Sleeper.h"
#include "Stopwatch.h"
#include "Visa.h"

struct ShellServices {
    ProgramState& state;
    KelvaneLibrary& kelvane;
    Messenger& messenger;
    Dialogs& dialogs;
    HelpViewer& help;
    const Clock& clock;
    Sleeper& sleeper;           // instrument waits
    const Stopwatch& stopwatch; // instrument time
    VisaLibrary& visa;
    OneShotTimer& runTimer; // arms a run
};
