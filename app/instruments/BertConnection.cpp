// SPDX-License-Identifier: MIT
// Creating the driver for a connection key, finding the driver a key stands for, and dropping them.
#include "BertConnection.h"

#include "InstrumentModels.h"

void dropDrivers(ConnectionState& c) {
    c.driver.reset();
}

void connectBert(const InstrumentContext& context, const std::string& key) {
    ConnectionState& c = context.connection;
    c.bertConnectionType = key;
    // The old driver closes its session before a new one to the same address is opened.
    dropDrivers(c);
    if (const InstrumentModel* model = findInstrumentModel(key)) {
        c.driver = model->makeDriver(context, *model);
    } else {
        context.messenger.showMessage("Unsupported BERT connection: " + key);
        c.bertConnectionType = kConnectionNone;
    }
}

namespace {

// The driver the connection type stands for; null for an unknown key ("None" after a failed connection)
// or a known one without its driver.
IBERT* driverOf(const ConnectionState& c) {
    return findInstrumentModel(c.bertConnectionType) != nullptr ? c.driver.get() : nullptr;
}

} // namespace

IBERT* driverForConnection(ConnectionState& c, Messenger& messenger) {
    IBERT* driver = driverOf(c);
    // A known key without its driver cannot be used either.
    if (driver == nullptr)
        messenger.showMessage("Unsupported BERT connection: " + c.bertConnectionType);
    return driver;
}

InstrumentIdentity connectedIdentity(const ConnectionState& c) {
    const IBERT* driver = driverOf(c);
    return driver != nullptr ? driver->identity() : InstrumentIdentity{};
}
