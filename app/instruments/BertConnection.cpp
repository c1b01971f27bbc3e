// SPDX-License-Identifier: MIT
// Creating the driver for a connection key, finding the driver a key stands for, and dropping them.
#include "BertConnection.h"

#include "GpibBERT.h"
#include "InstrumentModels.h"

void dropDrivers(ConnectionState& c) {
    for (const InstrumentModel& m : instrumentModels())
        (c.*m.driver).reset();
}

void connectBert(const InstrumentContext& context, const std::string& key) {
    ConnectionState& c = context.connection;
    c.bertConnectionType = key;
    // The old driver closes its session before a new one to the same address is opened.
    dropDrivers(c);
    if (const InstrumentModel* model = findInstrumentModel(key)) {
        c.*model->driver = model->makeDriver(context, *model);
    } else {
        context.messenger.showMessage("Unsupported BERT connection: " + key);
        c.bertConnectionType = kConnectionNone;
    }
}

namespace {

// The driver the connection type stands for; null for an unknown key or a known one without its driver.
IBERT* driverOf(const ConnectionState& c) {
    const InstrumentModel* model = findInstrumentModel(c.bertConnectionType);
    return model != nullptr ? (c.*model->driver).get() : nullptr;
}

} // namespace

IBERT* driverForConnection(ConnectionState& c, Messenger& messenger) {
    IBERT* driver = driverOf(c);
    // A known key without its driver cannot be used either.
    if (driver == nullptr)
        messenger.showMessage("Unsupported BERT connection: " + c.bertConnectionType);
    return driver;
}

const GpibBERT* connectedGpibDriver(const ConnectionState& c) {
    return dynamic_cast<const GpibBERT*>(driverOf(c));
}
