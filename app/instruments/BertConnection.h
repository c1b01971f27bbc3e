// SPDX-License-Identifier: MIT
// Creating the driver for a connection key, finding the driver a key stands for, and dropping them.
#pragma once

#include "InstrumentContext.h"

#include <string>

class GpibBERT;

// Empties the four driver references, each driver closing its session.
void dropDrivers(ConnectionState& connection);

// Drops every existing driver (closing its session), sets the connection type to `key` and creates
// the driver for it, which opens and identifies the instrument at `gpibAddress`. A driver that fails
// leaves the type "None". An unknown key shows "Unsupported BERT connection: " and leaves "None".
void connectBert(const InstrumentContext& context, const std::string& key);

// The driver that the current connection type stands for, or null after showing
// "Unsupported BERT connection: " and the key (for an unknown key, or a known one with no driver).
IBERT* driverForConnection(ConnectionState& connection, Messenger& messenger);

// The driver of the current connection when it is a GPIB one, found without a message; null without a
// connection and for a driver of another kind.
const GpibBERT* connectedGpibDriver(const ConnectionState& connection);
