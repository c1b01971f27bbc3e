// SPDX-License-Identifier: MIT
// Creating the driver for a connection key, finding the driver a key stands for, and dropping them.
#pragma once

#include "InstrumentContext.h"

#include <string>

// Empties the connection's driver, which closes its session.
void dropDrivers(ConnectionState& connection);

// Drops the existing driver (closing its session), sets the connection type to `key` and creates
// the driver for it, which opens and identifies the instrument at `gpibAddress`. A driver that fails
// leaves the type "None". An unknown key shows "Unsupported BERT connection: " and leaves "None".
void connectBert(const InstrumentContext& context, const std::string& key);

// The driver that the current connection type stands for, or null after showing
// "Unsupported BERT connection: " and the key (for an unknown key, or a known one with no driver).
IBERT* driverForConnection(ConnectionState& connection, Messenger& messenger);

// The instrument the current connection reached, found without a message; empty without a connection and
// for a driver that reaches no instrument.
InstrumentIdentity connectedIdentity(const ConnectionState& connection);
