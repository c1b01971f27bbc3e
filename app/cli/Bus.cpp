// SPDX-License-Identifier: MIT
// The instrument bus chosen on the command line.
#include "Bus.h"

#include "BenchConfig.h"
#include "SimulatedBench.h"
#include "SystemVisa.h"

#include <stdexcept>

Bus::Bus(const std::string& busName, const std::string& benchFile) {
    if (busName == "sim") {
        auto bench = std::make_unique<SimulatedBench>();
        if (benchFile.empty())
            placeDefaultBench(*bench);
        else
            placeBenchFile(*bench, benchFile);
        m_bench = bench.get();
        // The bench is moved into m_visa after m_bench and m_sleeper are taken; its address does
        // not change, so both stay valid while m_visa owns it.
        m_sleeper = &bench->sleeper(); // sleeps move the bench's virtual clock
        m_visa = std::move(bench);
    } else if (busName == "visa" || busName.rfind("visa=", 0) == 0) {
        if (!benchFile.empty())
            throw std::invalid_argument("--bench goes with --bus sim");
        m_visa = std::make_unique<SystemVisa>(busName == "visa" ? std::string() : busName.substr(5));
        m_ownSleeper = std::make_unique<ThreadSleeper>();
        m_sleeper = m_ownSleeper.get();
    } else {
        throw std::invalid_argument("--bus must be sim, visa or visa=LIBRARY, not '" + busName + "'");
    }
}

Bus::~Bus() = default;
