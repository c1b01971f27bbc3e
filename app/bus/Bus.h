// SPDX-License-Identifier: MIT
// The instrument bus a program runs on: the simulated bench or the system's VISA library.
#pragma once

#include "Sleeper.h"
#include "Stopwatch.h"
#include "Visa.h"

#include <memory>
#include <optional>
#include <string>

class BusTurns;
class SimulatedBench;

class Bus {
public:
    // `busName` is "sim", "visa" / "visa=LIBRARY", or "lan" for instruments reached only by LAN or USB
    // resources, which wait in real time; `benchFile` places other simulated instruments. `simSpeed` paces
    // the bench's virtual time (virtual seconds per wall second; none runs unpaced); `wall` is how the
    // program waits in real time, by default a plain thread sleep. Whatever the bus, LAN and USB resources
    // go to their own transports. With `turns` (which outlives the bus), an exchange with an instrument
    // waits for the other buses' exchanges on the GPIB board or gateway it shares with them (BusTurns).
    // Throws std::invalid_argument for a bus it does not know and std::runtime_error for a bad bench file.
    Bus(const std::string& busName, const std::string& benchFile, std::optional<double> simSpeed = {},
        Sleeper* wall = nullptr, BusTurns* turns = nullptr);
    ~Bus();

    VisaLibrary& visa() { return *m_visa; }
    Sleeper& sleeper() { return *m_sleeper; }
    // Instrument time: the bench's virtual clock, or the monotonic system clock.
    const Stopwatch& stopwatch() const { return *m_stopwatch; }
    // The bench, when the bus is simulated.
    SimulatedBench* bench() { return m_bench; }

private:
    std::unique_ptr<VisaLibrary> m_gpib;
    std::unique_ptr<VisaLibrary> m_visa;
    std::unique_ptr<Sleeper> m_ownWall;
    std::unique_ptr<Sleeper> m_paced;
    std::unique_ptr<Sleeper> m_realWaits;
    std::unique_ptr<Sleeper> m_routedSleeper;
    std::unique_ptr<Stopwatch> m_ownStopwatch;
    std::unique_ptr<Stopwatch> m_routedStopwatch;
    Sleeper* m_sleeper = nullptr;
    const Stopwatch* m_stopwatch = nullptr;
    SimulatedBench* m_bench = nullptr;
};
