// SPDX-License-Identifier: MIT
// Creating the driver for a connection key, and finding the driver a key stands for.
#include "BertConnection.h"

#include "BERTQX316.h"
#include "BERTQX318.h"
#include "BERTQX460.h"
#include "BERTQX460GPIB.h"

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

IBERT* driverForConnection(ConnectionState& c, Messenger& messenger) {
    const std::string& key = c.bertConnectionType;
    IBERT* driver = nullptr;
    if (key == kConnectionQX460DCOM)
        driver = c.bertQX460DCOM.get();
    else if (key == kConnectionQX460GPIB)
        driver = c.bertQX460GPIB.get();
    else if (key == kConnectionQX318)
        driver = c.bertQX318.get();
    else if (key == kConnectionQX316)
        driver = c.bertQX316.get();
    // A known key without its driver cannot be used either.
    if (driver == nullptr)
        messenger.showMessage("Unsupported BERT connection: " + key);
    return driver;
}
