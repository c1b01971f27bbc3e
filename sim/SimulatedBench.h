// SPDX-License-Identifier: MIT
// A GPIB bus with simulated instruments at their addresses, behind the same VISA interface as the
// system's VISA library. Time on the bench is virtual: it moves with the program's sleeps and with
// reads that time out. Its calls may come from several threads; but as its instruments share its one
// clock, instruments measured at once each need a bench of their own, or each one's sleeps would move
// the others' time.
#pragma once

#include "SimulatedInstrument.h"
#include "VirtualClock.h"
#include "Visa.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SimulatedBench : public VisaLibrary {
public:
    SimulatedBench();

    VirtualClock& clock() { return m_clock; }
    Sleeper& sleeper() { return m_sleeper; }
    VirtualSleeper& virtualSleeper() { return m_sleeper; }

    // Places an instrument at a GPIB address (1..30), replacing one that was there.
    SimulatedInstrument& place(int address, SimulatedModel model, const EyeParameters& eye,
                               uint64_t seed = 1);
    // The same for an instrument that answers the commands of `description`.
    SimulatedInstrument& place(int address, const ModelDescription& description, const EyeParameters& eye,
                               uint64_t seed = 1);
    SimulatedInstrument* instrumentAt(int address);
    // The addresses that hold an instrument, in increasing order.
    std::vector<int> addresses() const;
    // Sessions still open; zero once every driver has closed what it opened.
    int openSessions() const;

    ViStatus viOpenDefaultRM(ViSession* resourceManager) override;
    ViStatus viOpen(ViSession resourceManager, const char* resourceName, ViAccessMode mode,
                    ViUInt32 openTimeoutMs, ViSession* session) override;
    ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) override;
    ViStatus viWrite(ViSession session, const ViByte* buffer, ViUInt32 count, ViUInt32* written) override;
    ViStatus viRead(ViSession session, ViByte* buffer, ViUInt32 count, ViUInt32* read) override;
    ViStatus viClose(ViObject object) override;
    ViStatus viClear(ViSession session) override;

private:
    struct Session {
        int address = 0; // 0 for a resource manager
        ViUInt32 timeoutMs = 2000;
        std::string output; // reply bytes not yet read
    };

    mutable std::mutex m_lock;                        // over the instruments and the sessions
    SimulatedInstrument* findInstrument(int address); // with m_lock held

    VirtualClock m_clock;
    VirtualSleeper m_sleeper{m_clock};
    std::map<int, std::unique_ptr<SimulatedInstrument>> m_instruments;
    std::map<ViSession, Session> m_sessions;
    ViSession m_nextSession = 0x1000;
};
