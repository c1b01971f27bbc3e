// SPDX-License-Identifier: MIT
// How the program words an instrument connection.
#include "ConnectionText.h"

#include "InstrumentModels.h"

#include <string>

std::string connectionPlace(const std::string& address, const std::string& link) {
    // Checked first because an empty string has no non-digit and would otherwise read as a GPIB
    // address.
    if (address.empty())
        return {};
    const bool gpibAddress = address.find_first_not_of("0123456789") == std::string::npos;
    const std::string place = gpibAddress ? "GPIB address " + address : address;
    // The link is dropped only when it repeats what the place already says: "17" with "GPIB" gives
    // "GPIB address 17", and with "simulated" gives "GPIB address 17 (simulated)".
    if (link.empty() || (gpibAddress && link == "GPIB"))
        return place;
    return place + " (" + link + ")";
}

std::string connectionText(const ConnectionFacts& f) {
    if (f.model.empty()) {
        const std::string tried = connectionPlace(f.lastTried);
        return "No instrument connected" + (tried.empty() ? "" : "; last tried " + tried);
    }
    std::string text = f.model;
    if (const std::string place = connectionPlace(f.address); !place.empty())
        text += " at " + place;
    if (!f.identification.empty())
        text += ", identified as \"" + f.identification + "\"";
    return text;
}

ConnectionFacts connectionFacts(const ConnectionState& c) {
    // An address is known once one was tried: the dialog takes none below 1.
    const std::string address = !c.resource.empty() ? c.resource
                                : c.gpibAddress > 0 ? std::to_string(c.gpibAddress)
                                                    : std::string();
    ConnectionFacts facts;
    const InstrumentModel* model = findInstrumentModel(c.bertConnectionType);
    // An unknown connection type fills only lastTried, so connectionText reports no instrument
    // connected, naming the address when one was tried.
    if (model == nullptr) {
        facts.lastTried = address;
        return facts;
    }
    facts.model = model->name;
    // A driver without a GPIB link reaches no address.
    if (model->link == InstrumentLink::Gpib)
        facts.address = address;
    // The address was set only for a model on a GPIB link, so for other links connectionText
    // writes the model without " at ".
    facts.identification = c.identification;
    return facts;
}
