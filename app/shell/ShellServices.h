// SPDX-License-Identifier: MIT
// What the window and its pages are given: what the measurement session waits on (the numeric library,
// the messenger, the bus), and the services that ask a person or show help.
#pragma once

#include "Clock.h"
#include "Dialogs.h"
#include "MeasurementSession.h"
#include "Messenger.h"
#include "ShellSettings.h"

struct ShellServices {
    SessionServices session;
    Messenger& messenger; // the session's
    Dialogs& dialogs;
    HelpViewer& help;
    const Clock& clock;
    ShellSettings& settings; // read only when the user asks for what it keeps
};
