// SPDX-License-Identifier: MIT
// What a campaign's runs share.
#include "CampaignRuns.h"

#include "InstrumentResource.h"
#include "TextFile.h"

#include <cctype>
#include <stdexcept>

namespace {

// A label's text as part of a file name: letters, digits, '.', '+' and '-' kept, anything else '_'.
std::string namePart(const std::string& text) {
    // Only the first 40 characters are used, so each label adds at most 40 to a name; "lane 0/A"
    // becomes "lane_0_A".
    std::string part;
    for (const char c : text.substr(0, 40))
        part += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' ? c : '_';
    return part;
}

} // namespace

// Pairs come in the map's key order, not the plan's: temperature=25 and lane=0 give " (lane=0,
// temperature=25)". No labels give an empty string rather than " ()".
std::string labelsText(const std::map<std::string, std::string>& labels) {
    std::string text;
    for (const auto& [key, value] : labels)
        text += (text.empty() ? "" : ", ") + key + "=" + value;
    return text.empty() ? text : " (" + text + ")";
}

// entry and repeat count from zero and are shown from one. The base is cut at 180 characters
// before "-r" is added, so every name keeps its repeat number.
std::string freshLogName(const std::filesystem::path& folder, const CampaignEntry& e, int entry, int repeat) {
    std::string base = "entry" + std::to_string(entry + 1);
    for (const auto& [key, value] : e.labels)
        base += "-" + namePart(key) + "=" + namePart(value);
    if (base.size() > 180)
        base.resize(180);
    base += "-r" + std::to_string(repeat + 1);
    const std::filesystem::path name = freeFileName((folder / (base + ".txt")).string(), 9999);
    return folder == "." ? name.filename().string() : name.string();
}

MeasureOptions entryRunOptions(const CampaignEntry& e, const std::string& bus, const std::string& benchFile,
                               std::optional<double> simSpeed) {
    MeasureOptions o = e.measure;
    // A run whose entry names any resource while the campaign bus is "sim" is given "lan"; every
    // other run keeps the campaign's bus.
    o.bus = !o.resource.empty() && bus == "sim" ? "lan" : bus;
    o.benchFile = benchFile;
    o.simSpeed = simSpeed;
    o.firstInterruptStops = false;
    return o;
}

std::string where(const MeasureOptions& o) {
    return o.model + " at " + (o.resource.empty() ? "GPIB address " + std::to_string(o.address) : o.resource);
}

std::vector<std::function<std::string()>> entryLogPlaces(const std::string& logsFolder,
                                                         const CampaignEntry& e, int entry, int repeat) {
    // The inner lambda copies the folder, the entry and both numbers, so the returned functions
    // outlive this call and `e`. Each one picks its name only when called, against the files
    // present then.
    const auto fresh = [&e, entry, repeat](std::filesystem::path folder) {
        return [folder, e, entry, repeat] { return freshLogName(folder, e, entry, repeat); };
    };
    // This overload reports a failure in `ignored` and returns an empty path instead of throwing.
    std::error_code ignored;
    return {fresh(logsFolder), fresh(logsFolder), fresh(std::filesystem::temp_directory_path(ignored)),
            fresh("/tmp")};
}

// The lock covers both the lookup and the creation, so runs asking at once for one instrument get
// the same bus. A failed construction leaves an empty slot, which the next call tries to fill
// again.
RunBus* CampaignBuses::forRun(const MeasureOptions& o) {
    const std::lock_guard<std::mutex> hold(m_lock);
    std::unique_ptr<RunBus>& bus = m_buses[instrumentOf(o)];
    if (!bus) {
        try {
            bus = std::make_unique<RunBus>(o.bus, m_benchFile, m_simSpeed, &m_turns);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return bus.get();
}

// "address = 17" and "GPIB0::17::INSTR" both pass through gpibResourceName(17) and so give one
// key. A resource that does not parse is kept as written.
std::string CampaignBuses::instrumentOf(const MeasureOptions& o) {
    std::string resource = o.resource.empty() ? gpibResourceName(o.address) : o.resource;
    try {
        const InstrumentResource r = parseInstrumentResource(resource);
        if (r.kind == InstrumentResource::Kind::Gpib)
            resource = gpibResourceName(r.gpibAddress);
    } catch (const std::invalid_argument&) {
        // as the plan gave it: the run says what is wrong with it
    }
    return o.bus + " " + resource;
}
