// SPDX-License-Identifier: MIT
// A finished measurement as the results store keeps it.
#include "StoredRecord.h"

#include "InstrumentResource.h"
#include "Sha256.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <unistd.h>

#ifndef QUINDLE_VERSION
#define QUINDLE_VERSION "unknown"
#endif

namespace {

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "unknown";
    return name;
}

} // namespace

StoredMeasurement storedMeasurementOf(const ProgramState& state, const std::vector<ScanReading>& readings,
                                      const std::vector<std::string>& messages, const std::string& reportJson,
                                      const std::string& logPath, const Provenance& provenance) {
    StoredMeasurement m;
    m.messages = messages;
    m.instrumentIdentity = provenance.instrumentIdentity;
    m.connectionType = provenance.connectionType;
    m.address = provenance.address;
    m.softwareVersion = QUINDLE_VERSION;
    m.host = hostName();
    m.startedAt = provenance.startedAt;
    m.endedAt = provenance.endedAt;
    m.reportJson = reportJson;
    if (!logPath.empty()) {
        std::ifstream in(logPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.good() || in.eof()) {
            m.logPath = logPath;
            m.logText = std::move(text);
            m.logSha256 = sha256Hex(m.logText);
        }
    }
    const FitResults& f = state.fit;
    if (hasJitterFigures(f)) {
        m.figures = {{"totalJitterPS", f.totalJitterPS},
                     {"totalJitterUI", f.totalJitterUI},
                     {"deterministicJitterPS", f.deterministicJitterPS},
                     {"randomJitterPS", f.randomJitterPS},
                     {"randomJitterSigmaPS", f.randomJitterSigmaPS},
                     {"eyeOpeningPS", f.eyeOpeningPS},
                     {"eyeOpeningUI", f.eyeOpeningUI},
                     {"optimumSamplingPointPS", f.optimumSamplingPointPS},
                     {"optimumBER", f.optimumBER}};
        const FitIntervals& i = state.intervals;
        if (i.available)
            for (const auto& [name, interval] : {std::pair{"totalJitterPS", &i.totalJitterPS},
                                                 std::pair{"deterministicJitterPS", &i.deterministicJitterPS},
                                                 std::pair{"randomJitterSigmaPS", &i.randomJitterSigmaPS},
                                                 std::pair{"eyeOpeningPS", &i.eyeOpeningPS}})
                m.intervals[name] = {interval->low, interval->high};
    }
    for (const ScanReading& r : readings)
        m.readings.push_back({edgeName(r.edge), r.index, static_cast<double>(r.delayPS), r.ber,
                              kindName(r.kind), verdictName(r.verdict), r.seconds});
    return m;
}

std::string connectionTypeOf(const std::string& bus, const std::string& resource) {
    InstrumentResource::Kind kind = InstrumentResource::Kind::Gpib;
    if (!resource.empty()) {
        try {
            kind = parseInstrumentResource(resource).kind;
        } catch (const std::exception&) {
        }
    }
    switch (kind) {
    case InstrumentResource::Kind::Vxi11:
        return "VXI-11";
    case InstrumentResource::Kind::Socket:
        return "socket";
    case InstrumentResource::Kind::Usbtmc:
        return "USBTMC";
    case InstrumentResource::Kind::Gpib:
        break;
    }
    return bus == "sim" ? "simulated" : "GPIB";
}

std::string utcTimestampNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return text;
}
