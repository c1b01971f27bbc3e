// SPDX-License-Identifier: MIT
// Everything a driver reads, writes or waits on, handed to it at construction.
#pragma once

#include "ConnectionState.h"
#include "MeasurementRecord.h"
#include "Messenger.h"
#include "Sleeper.h"
#include "Visa.h"

struct InstrumentContext {
    MeasurementRecord& record;
    ConnectionState& connection;
    Messenger& messenger;
    Sleeper& sleeper;
    VisaLibrary& visa;
};
