// SPDX-License-Identifier: MIT
// The VISA calls the drivers make, routed by resource string: GPIB resources to the VISA library given
// (the vendor's, or the simulated bench), LAN and USB resources to Quindle's own transports, so that a
// driver speaks the same way over every one.
#pragma once

#include "InstrumentResource.h"
#include "MessageTransport.h"
#include "Visa.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class BusTurns;

// Opens the transport of a LAN or USB resource within a time-out; throws TransportError.
using TransportOpener =
    std::function<std::unique_ptr<MessageTransport>(const InstrumentResource&, int timeoutMs)>;

// The transports Quindle has: raw sockets, VXI-11 and USBTMC.
std::unique_ptr<MessageTransport> openTransport(const InstrumentResource& resource, int timeoutMs);

inline constexpr ViStatus VI_ERROR_CONN_LOST = static_cast<ViStatus>(0xBFFF00A6u);

class ResourceVisa : public VisaLibrary {
public:
    // `timeScale` divides every time-out of the transports: 1 for instruments; a test's served bench
    // may run faster than real time. With `turns`, each write and each read holds the turn of the bus its
    // instrument shares with others (a GPIB board, a gateway), so that sessions on other threads wait for
    // it between exchanges, never inside one.
    explicit ResourceVisa(VisaLibrary& gpib, TransportOpener opener = openTransport, double timeScale = 1,
                          BusTurns* turns = nullptr);
    ~ResourceVisa() override;

    // Opens the GPIB library's resource manager as well, and says how that went; a resource manager of
    // its own is handed out either way, since a LAN or USB resource needs no VISA library.
    ViStatus viOpenDefaultRM(ViSession* resourceManager) override;
    ViStatus viOpen(ViSession resourceManager, const char* resourceName, ViAccessMode mode,
                    ViUInt32 openTimeoutMs, ViSession* session) override;
    ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) override;
    ViStatus viWrite(ViSession session, const ViByte* buffer, ViUInt32 count, ViUInt32* written) override;
    ViStatus viRead(ViSession session, ViByte* buffer, ViUInt32 count, ViUInt32* read) override;
    ViStatus viClose(ViObject object) override;
    // A GPIB resource's clear is its library's; a LAN or USB one clears its transport in place where
    // the transport can (USBTMC), and otherwise opens a new connection to the instrument (a socket, a
    // VXI-11 link).
    ViStatus viClear(ViSession session) override;
    std::string unavailableReason() const override;
    // Whether a LAN or USB instrument is open: a real instrument, which waits in real time. Read from any
    // thread: a window counts down in the bus's time while its session uses the bus.
    bool transportOpen() const { return m_transportOpen; }
    std::string failureText() const override { return m_failure; }

private:
    struct Manager {
        ViSession gpib = 0; // the GPIB library's, when it opened
        bool gpibOpen = false;
    };
    struct Link {
        ViSession manager = 0;
        InstrumentResource resource;
        std::unique_ptr<MessageTransport> transport;
        int timeoutMs = 5000;
    };
    ViStatus failed(ViStatus status, const std::string& why);
    int scaled(int timeoutMs) const;
    // The turn of the bus `session`'s instrument is on, held until the lock goes; none without turns.
    std::unique_lock<std::mutex> takeTurn(ViSession session);

    VisaLibrary& m_gpib;
    TransportOpener m_opener;
    double m_timeScale;
    BusTurns* m_turns;
    std::map<ViSession, std::mutex*> m_turnOf; // each open session's bus turn, when it has one
    std::map<ViSession, Manager> m_managers;
    std::map<ViSession, Link> m_links;
    std::atomic<bool> m_transportOpen{false}; // whether m_links holds any
    // Numbers of its own, far from those a VISA library hands out.
    ViSession m_nextManager = 0xF0000000u;
    ViSession m_nextLink = 0xF8000000u;
    std::string m_failure;
};
