// SPDX-License-Identifier: MIT
// Creating the driver for a connection key, and finding the driver a key stands for.
#include "BertConnection.h"

#include "BERTQX316.h"
#include "BERTQX318.h"
#include "BERTQX460.h"
#include "BERTQX460GPIB.h"
#include "GpibBERT.h"

void connectBert(const InstrumentContext& context, const std::string& key) {
    ConnectionState& c = context.connection;
    c.bertConnectionType = key;
    // The old driver closes its session before a new one to the same address is opened.
    c.bertQX318.reset();
    c.bertQX316.reset();
    c.bertQX460DCOM.reset();
    c.bertQX460GPIB.reset();
    if (key == kConnectionQX460GPIB) {
        c.bertQX460GPIB = std::make_unique<BERTQX460GPIB>(context);
    } else if (key == kConnectionQX318) {
        c.bertQX318 = std::make_unique<BERTQX318>(context);
    } else if (key == kConnectionQX316) {
        c.bertQX316 = std::make_unique<BERTQX316>(context);
    } else if (key == kConnectionQX460DCOM) {
        c.bertQX460DCOM = std::make_unique<BERTQX460>(context);
    } else {
        context.messenger.showMessage("Unsupported BERT connection: " + key);
        c.bertConnectionType = kConnectionNone;
    }
}

namespace {

// The driver the connection type stands for; null for an unknown key or a known one without its driver.
IBERT* driverOf(const ConnectionState& c) {
    const std::string& key = c.bertConnectionType;
    if (key == kConnectionQX460DCOM)
        return c.bertQX460DCOM.get();
    if (key == kConnectionQX460GPIB)
        return c.bertQX460GPIB.get();
    if (key == kConnectionQX318)
        return c.bertQX318.get();
    if (key == kConnectionQX316)
        return c.bertQX316.get();
    return nullptr;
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
