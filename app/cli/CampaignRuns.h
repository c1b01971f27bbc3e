// SPDX-License-Identifier: MIT
// What a campaign's runs share, measured in one process or by workers from a queue: the options of an
// entry's run, the names of its log, and the words for it.
#pragma once

#include "BusTurns.h"
#include "CampaignPlan.h"
#include "Measure.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Runs measured at once when --jobs is not given: one per instrument, up to this many.
constexpr int kDefaultMostJobs = 8;

// " (lane=0, temperature=25)", or nothing without labels.
std::string labelsText(const std::map<std::string, std::string>& labels);

// The log name of a run, which says the entry, its labels and the repeat ("entry3-lane=0-r1.txt"), with
// "-2", "-3"... before the extension should a file of that name exist already.
std::string freshLogName(const std::filesystem::path& folder, const CampaignEntry& e, int entry, int repeat);

// Where an entry's run is: a LAN or USB resource needs no simulated GPIB bus.
MeasureOptions entryRunOptions(const CampaignEntry& e, const std::string& bus, const std::string& benchFile,
                               std::optional<double> simSpeed);

// "QX460 at GPIB address 17", "QX318 at TCPIP0::..."
std::string where(const MeasureOptions& o);

// The places an entry's log goes, in order: the logs folder, then the temporary folders.
std::vector<std::function<std::string()>> entryLogPlaces(const std::string& logsFolder,
                                                         const CampaignEntry& e, int entry, int repeat);

// The buses of a campaign's runs, one per instrument, made as its first run needs it and kept: on the
// bench, as on a real one, an instrument goes on from where its run before left it (its random generator
// too, so that repeats differ as a real instrument's do). A simulated instrument has a bench of its own,
// so that its time moves with its own runs only, whatever other instruments measure meanwhile: a run
// gives the same figures measured alone or beside others. Instruments that share a GPIB board or a
// gateway take turns on it, one exchange at a time. Asked from any thread; a bus serves one run at a time.
class CampaignBuses {
public:
    CampaignBuses(std::string benchFile, std::optional<double> simSpeed)
        : m_benchFile(std::move(benchFile)), m_simSpeed(simSpeed) {}
    // The bus for run options `o`; none when it cannot be made (the run then says why).
    RunBus* forRun(const MeasureOptions& o);

    // Where the instrument of run options `o` is, the same text however a plan names it ("address = 17"
    // or "resource = \"GPIB0::17::INSTR\""), and apart for each bus: "sim GPIB0::17::INSTR".
    static std::string instrumentOf(const MeasureOptions& o);

private:
    std::string m_benchFile;
    std::optional<double> m_simSpeed;
    std::mutex m_lock;
    BusTurns m_turns; // outlives the buses that take turns by it
    std::map<std::string, std::unique_ptr<RunBus>> m_buses;
};
