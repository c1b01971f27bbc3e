// SPDX-License-Identifier: MIT
// The instrument bus chosen on the command line.
#include "Bus.h"

#include "BenchConfig.h"
#include "SimulatedBench.h"
#include "SystemVisa.h"
#include "VirtualClock.h"

#include <stdexcept>

Bus::Bus(const std::string& busName, const std::string& benchFile, std::optional<double> simSpeed,
         Sleeper* wall) {
    if (wall == nullptr) {
        m_ownWall = std::make_unique<ThreadSleeper>();
        wall = m_ownWall.get();
    }
    if (busName == "sim") {
        auto bench = std::make_unique<SimulatedBench>();
        if (benchFile.empty())
            placeDefaultBench(*bench);
        else
            placeBenchFile(*bench, benchFile);
        m_bench = bench.get();
        m_stopwatch = &bench->clock();
        // Sleeps move the bench's virtual clock, and at a pace also wait on the wall clock.
        m_sleeper = &bench->sleeper();
        if (simSpeed) {
            m_paced = std::make_unique<PacedSleeper>(bench->sleeper(), *wall, *simSpeed);
            m_sleeper = m_paced.get();
        }
        m_visa = std::move(bench);
    } else if (busName == "visa" || busName.starts_with("visa=")) {
        if (!benchFile.empty())
            throw std::invalid_argument("--bench goes with --bus sim");
        if (simSpeed)
            throw std::invalid_argument("--sim-speed goes with --bus sim");
        m_visa = std::make_unique<SystemVisa>(busName == "visa" ? std::string() : busName.substr(5));
        m_sleeper = wall;
        m_ownStopwatch = std::make_unique<SteadyStopwatch>();
        m_stopwatch = m_ownStopwatch.get();
    } else {
        throw std::invalid_argument("--bus must be sim, visa or visa=LIBRARY, not '" + busName + "'");
    }
}

Bus::~Bus() = default;
