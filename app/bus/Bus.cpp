// SPDX-License-Identifier: MIT
// The instrument bus chosen on the command line.
#include "Bus.h"

#include "BenchConfig.h"
#include "ResourceVisa.h"
#include "SimSpeed.h"
#include "SimulatedBench.h"
#include "SystemVisa.h"
#include "VirtualClock.h"

#include <stdexcept>

namespace {

// No GPIB at all: a bus of LAN and USB instruments.
class NoGpib : public VisaLibrary {
public:
    // Every call fails. Opening the resource manager or a resource returns a system error, and any
    // call on a session or attribute returns an invalid object, so no GPIB instrument is ever
    // reached; unavailableReason gives the message that goes with it.
    ViStatus viOpenDefaultRM(ViSession*) override { return VI_ERROR_SYSTEM_ERROR; }
    ViStatus viOpen(ViSession, const char*, ViAccessMode, ViUInt32, ViSession*) override {
        return VI_ERROR_SYSTEM_ERROR;
    }
    ViStatus viSetAttribute(ViObject, ViAttr, ViAttrState) override { return VI_ERROR_INV_OBJECT; }
    ViStatus viWrite(ViSession, const ViByte*, ViUInt32, ViUInt32*) override { return VI_ERROR_INV_OBJECT; }
    ViStatus viRead(ViSession, ViByte*, ViUInt32, ViUInt32*) override { return VI_ERROR_INV_OBJECT; }
    ViStatus viClose(ViObject) override { return VI_ERROR_INV_OBJECT; }
    std::string unavailableReason() const override {
        return "GPIB resources need --bus visa: this bus reaches LAN and USB instruments only";
    }
};

// Real waits, shortened by the tests' speed-up.
class ScaledSleeper : public Sleeper {
public:
    ScaledSleeper(Sleeper& wall, double speedup) : m_wall(wall), m_speedup(speedup) {}
    void sleepMs(int milliseconds) override {
        // Waits are divided by the speed-up and rounded to the nearest millisecond: 5 ms at a
        // speed-up of 10 gives 0.5 + 0.5, so 1 ms; 1000 ms at 4 gives 250 ms.
        m_wall.sleepMs(static_cast<int>(milliseconds / m_speedup + 0.5));
    }

private:
    Sleeper& m_wall;
    double m_speedup;
};

class ScaledStopwatch : public Stopwatch {
public:
    explicit ScaledStopwatch(double speedup) : m_speedup(speedup) {}
    // Steady seconds are multiplied by the speed-up, so 2 wall seconds at a speed-up of 100 read
    // as 200.
    double seconds() const override { return m_steady.seconds() * m_speedup; }

private:
    SteadyStopwatch m_steady;
    double m_speedup;
};

// On the simulated bench, a LAN or USB instrument is still a real one: while one is open, waits are real
// and time is the wall clock's, whatever the bench's pace.
class RoutedSleeper : public Sleeper {
public:
    RoutedSleeper(const ResourceVisa& visa, Sleeper& bench, Sleeper& real)
        : m_visa(visa), m_bench(bench), m_real(real) {}
    // Which sleeper is used is decided at each call, so waits switch as soon as a transport opens
    // or closes.
    void sleepMs(int milliseconds) override {
        (m_visa.transportOpen() ? m_real : m_bench).sleepMs(milliseconds);
    }

private:
    const ResourceVisa& m_visa;
    Sleeper& m_bench;
    Sleeper& m_real;
};

class RoutedStopwatch : public Stopwatch {
public:
    RoutedStopwatch(const ResourceVisa& visa, const Stopwatch& bench, double speedup)
        : m_visa(visa), m_bench(bench), m_real(speedup) {}
    double seconds() const override { return m_visa.transportOpen() ? m_real.seconds() : m_bench.seconds(); }

private:
    const ResourceVisa& m_visa;
    const Stopwatch& m_bench;
    ScaledStopwatch m_real;
};

} // namespace

Bus::Bus(const std::string& busName, const std::string& benchFile, std::optional<double> simSpeed,
         Sleeper* wall, BusTurns* turns) {
    // The ThreadSleeper made here is kept in m_ownWall for the bus's life, because the scaled and
    // paced sleepers hold references to it.
    if (wall == nullptr) {
        m_ownWall = std::make_unique<ThreadSleeper>();
        wall = m_ownWall.get();
    }
    const double speedup = testSpeedup();
    // Real waits, for real instruments.
    m_realWaits = std::make_unique<ScaledSleeper>(*wall, speedup);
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
            // m_paced owns the paced sleeper, which wraps the bench's own sleeper and the wall
            // sleeper at the given speed.
            m_paced = std::make_unique<PacedSleeper>(bench->sleeper(), *wall, *simSpeed);
            m_sleeper = m_paced.get();
        }
        // Moving the unique_ptr leaves the bench at the same address, so m_bench, the clock and
        // the sleeper taken from it stay valid.
        m_gpib = std::move(bench);
    } else if (busName == "visa" || busName.starts_with("visa=") || busName == "lan") {
        if (!benchFile.empty())
            throw std::invalid_argument("--bench goes with --bus sim");
        if (simSpeed)
            throw std::invalid_argument("--sim-speed goes with --bus sim");
        if (busName == "lan")
            m_gpib = std::make_unique<NoGpib>();
        else
            m_gpib = std::make_unique<SystemVisa>(busName == "visa" ? std::string() : busName.substr(5));
        m_sleeper = m_realWaits.get();
        m_ownStopwatch = std::make_unique<ScaledStopwatch>(speedup);
        m_stopwatch = m_ownStopwatch.get();
    } else {
        throw std::invalid_argument("--bus must be sim, visa or visa=LIBRARY, not '" + busName + "'");
    }
    // The ResourceVisa is held in a local until the end, so the routed objects can refer to it;
    // the move afterwards keeps its address.
    auto visa = std::make_unique<ResourceVisa>(*m_gpib, openTransport, speedup, turns);
    if (m_bench != nullptr) {
        // The routed sleeper takes the current m_sleeper, which is the bench's or the paced one,
        // before m_sleeper is pointed at it.
        m_routedSleeper = std::make_unique<RoutedSleeper>(*visa, *m_sleeper, *m_realWaits);
        m_routedStopwatch = std::make_unique<RoutedStopwatch>(*visa, *m_stopwatch, speedup);
        m_sleeper = m_routedSleeper.get();
        m_stopwatch = m_routedStopwatch.get();
    }
    m_visa = std::move(visa);
}

// Members are destroyed in reverse order: the routed sleeper and stopwatch go before the
// ResourceVisa they refer to, and it goes before the GPIB library it wraps.
Bus::~Bus() = default;
