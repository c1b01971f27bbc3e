// SPDX-License-Identifier: MIT
// The instrument bus chosen on the command line.
#include "Bus.h"

#include "BenchConfig.h"
#include "NumberFormat.h"
#include "SimulatedBench.h"
#include "SystemVisa.h"

#include <stdexcept>

// Returns none for "max", which the constructor takes as no pacing, and otherwise the parsed
// speed. A parse failure is rethrown naming the option. The range test is written negated, so a
// NaN fails it too. For example, "2" returns 2.0 and "0.05" throws.
std::optional<double> parseSimSpeed(const std::string& text) {
    if (text == "max")
        return std::nullopt;
    double speed = 0;
    try {
        speed = parseNumber(text);
    } catch (const std::exception&) {
        throw std::invalid_argument("--sim-speed: 'max' or a number of virtual seconds per second, not '" +
                                    text + "'");
    }
    // From ten times slower than a real instrument to a million times faster.
    if (!(speed >= 0.1 && speed <= 1e6))
        throw std::invalid_argument("--sim-speed must be from 0.1 to 1000000, or max, not " + text);
    return speed;
}

Bus::Bus(const std::string& busName, const std::string& benchFile, std::optional<double> simSpeed,
         Sleeper* wall) {
    // Without a caller's wall sleeper the bus makes and owns one, so the paced sleeper or the real
    // bus has one to wait on for as long as the bus lives.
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
        // The raw pointers above are taken before this move; the move empties `bench` but leaves
        // the bench object itself in place, so those pointers stay valid while m_visa holds it.
        m_visa = std::move(bench);
    } else if (busName == "visa" || busName.rfind("visa=", 0) == 0) {
        // The simulator's options are refused with a real bus rather than ignored.
        if (!benchFile.empty())
            throw std::invalid_argument("--bench goes with --bus sim");
        if (simSpeed)
            throw std::invalid_argument("--sim-speed goes with --bus sim");
        // "visa=libx" passes "libx", the text after the five-character prefix; plain "visa" passes
        // an empty string.
        m_visa = std::make_unique<SystemVisa>(busName == "visa" ? std::string() : busName.substr(5));
        m_sleeper = wall;
        m_ownStopwatch = std::make_unique<SteadyStopwatch>();
        m_stopwatch = m_ownStopwatch.get();
    } else {
        throw std::invalid_argument("--bus must be sim, visa or visa=LIBRARY, not '" + busName + "'");
    }
}

Bus::~Bus() = default;
