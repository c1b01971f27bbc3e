// SPDX-License-Identifier: MIT
// VXI-11, through liblxi: a LAN instrument ("inst0") or an instrument behind a LAN-GPIB gateway
// ("gpib0,17").
#pragma once

#include "MessageTransport.h"

#include <string>

class Vxi11Transport : public MessageTransport {
public:
    // Opens the link `linkName` at `host` within `timeoutMs`; throws TransportError naming both.
    Vxi11Transport(const std::string& host, const std::string& linkName, int timeoutMs);
    ~Vxi11Transport() override;
    Vxi11Transport(const Vxi11Transport&) = delete;
    Vxi11Transport& operator=(const Vxi11Transport&) = delete;

    void send(const std::string& message, int timeoutMs) override;
    std::string receive(int timeoutMs) override;

private:
    std::string m_where; // "host, gpib0,17"
    int m_device = -1;
};

// liblxi's one-time set-up. Called again, liblxi forgets every open link; every use goes through this.
void initializeLxi();
