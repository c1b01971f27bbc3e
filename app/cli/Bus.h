// SPDX-License-Identifier: MIT
// The instrument bus chosen on the command line: the simulated bench or the system's VISA library.
#pragma once

#include "Sleeper.h"
#include "Visa.h"

#include <memory>
#include <string>

class SimulatedBench;

class Bus {
public:
    // `busName` is "sim" or "visa" / "visa=LIBRARY"; `benchFile` places other simulated instruments.
    // Throws std::invalid_argument for a bus it does not know and std::runtime_error for a bad bench file.
    Bus(const std::string& busName, const std::string& benchFile);
    ~Bus();

    VisaLibrary& visa() { return *m_visa; }
    Sleeper& sleeper() { return *m_sleeper; }
    // The bench, when the bus is simulated.
    SimulatedBench* bench() { return m_bench; }

private:
    std::unique_ptr<VisaLibrary> m_visa;
    std::unique_ptr<Sleeper> m_ownSleeper;
    Sleeper* m_sleeper = nullptr;
    SimulatedBench* m_bench = nullptr;
};
