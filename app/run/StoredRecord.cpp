// SPDX-License-Identifier: MIT
// A finished measurement as the results store keeps it.
#include "StoredRecord.h"

#include "InstrumentResource.h"
#include "Sha256.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unistd.h>

#ifndef QUINDLE_VERSION
// A build that defines no version stores "unknown" as each record's softwareVersion.
#define QUINDLE_VERSION "unknown"
#endif

// The buffer starts zeroed and gethostname may fill at most 255 of its 256 bytes, so the last byte
// stays a terminator even when the name is cut short. A failed call gives "unknown" instead.
std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "unknown";
    return name;
}

// Copies the reading field by field, storing the edge, kind and verdict as their names and the
// delay as a double. Errors and bits are kept only when bits > 0, so a reading that compared
// nothing stores both as empty rather than as zeros.
StoredReading storedReadingOf(const ScanReading& r) {
    // A failed reading counted nothing.
    const bool counted = r.bits > 0;
    return {edgeName(r.edge),
            r.index,
            static_cast<double>(r.delayPS),
            r.ber,
            kindName(r.kind),
            verdictName(r.verdict),
            r.seconds,
            counted ? std::optional<double>(r.errors) : std::nullopt,
            counted ? std::optional<double>(r.bits) : std::nullopt};
}

// Gives an empty map when hasJitterFigures is false, so such a record has no figure keys at all
// rather than zeros. Otherwise it gives nine keys, and the best estimate's figures are later added
// beside them under prefixed names.
std::map<std::string, double> storedFiguresOf(const FitResults& f) {
    if (!hasJitterFigures(f))
        return {};
    return {{"totalJitterPS", f.totalJitterPS},
            {"totalJitterUI", f.totalJitterUI},
            {"deterministicJitterPS", f.deterministicJitterPS},
            {"randomJitterPS", f.randomJitterPS},
            {"randomJitterSigmaPS", f.randomJitterSigmaPS},
            {"eyeOpeningPS", f.eyeOpeningPS},
            {"eyeOpeningUI", f.eyeOpeningUI},
            {"optimumSamplingPointPS", f.optimumSamplingPointPS},
            {"optimumBER", f.optimumBER}};
}

// Leaves the status and campaign fields default-constructed. Everything else is filled in this
// order: provenance, version and host, report, log, the chosen fit's figures and intervals, the
// best estimate's, and finally the readings.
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
        // The log is read whole, as bytes.
        std::ifstream in(logPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A log that cannot be opened leaves the stream failed without end of file, so this branch
        // is skipped and the path, text and hash all stay empty. They are always set together, so
        // the hash is always of the text stored beside it.
        if (in.good() || in.eof()) {
            // Where the log is from anywhere, not from the folder the program happened to start in.
            std::error_code error;
            // The error_code overload does not throw. If it fails, the path is kept as given.
            const std::filesystem::path absolute = std::filesystem::absolute(logPath, error);
            // lexically_normal drops "." and ".." segments, so "/data/run/../a.log" is stored as
            // "/data/a.log".
            m.logPath = error ? logPath : absolute.lexically_normal().string();
            m.logText = std::move(text);
            // The hash is of the exact bytes stored in logText.
            m.logSha256 = sha256Hex(m.logText);
        }
    }
    m.fit = fitMethodName(state.fitMethod);
    const FitResults& f = state.fit;
    m.figures = storedFiguresOf(f);
    // Intervals are stored only for a fit with figures, and only when the state's intervals were
    // computed. Four of the nine figures get one, under the same key as the figure itself.
    if (hasJitterFigures(f)) {
        const FitIntervals& i = state.intervals;
        if (i.available)
            for (const auto& [name, interval] : {std::pair{"totalJitterPS", &i.totalJitterPS},
                                                 std::pair{"deterministicJitterPS", &i.deterministicJitterPS},
                                                 std::pair{"randomJitterSigmaPS", &i.randomJitterSigmaPS},
                                                 std::pair{"eyeOpeningPS", &i.eyeOpeningPS}})
                m.intervals[name] = {interval->low, interval->high};
    }
    // The best estimate's headline figures beside the chosen fit's, under names of their own.
    if (state.best.available)
        for (const HeadlineFigure& h : headlineFigures(state.best.qualified)) {
            // The prefix keeps the best estimate's names from overwriting the chosen fit's keys in
            // the same two maps. A best figure without an interval is added to figures only.
            const std::string name = std::string(kBestFigurePrefix) + h.names.name;
            m.figures[name] = h.value;
            if (h.interval)
                m.intervals[name] = {h.interval->low, h.interval->high};
        }
    // Readings keep the order the caller gave them.
    for (const ScanReading& r : readings)
        m.readings.push_back(storedReadingOf(r));
    return m;
}

// Defaults to GPIB. An empty resource, or one that parseInstrumentResource rejects by throwing,
// therefore falls through to the bus test at the end.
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
    // Only the GPIB kind reaches here: bus "sim" names the simulated bench, and any other bus is
    // GPIB.
    return bus == "sim" ? "simulated" : "GPIB";
}

// Breaks the whole seconds down in UTC with the reentrant gmtime_r. The milliseconds are taken
// separately as the epoch milliseconds modulo 1000, so an epoch count ending in 123 ms prints
// ".123".
std::string utcTimestampNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets. The formatted text fits
    // easily in 64 bytes.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return text;
}

namespace {

// The counts of the readings a report lists that went into the point tables, in their order: a reading
// that counted no error counts as one, as the scan keeps it. Unknown unless every one has its counts.
ErrorCounts countsOfReadings(const nlohmann::json& report) {
    ErrorCounts counts;
    // A report without a readings array gives the counts as constructed.
    if (!report.contains("readings") || !report["readings"].is_array())
        return counts;
    // Absent, errorsPerPoint is 0, which the older-report test for gated below compares against.
    const double errorsPerPoint = report.value("errorsPerPoint", 0.0);
    size_t left = 0, right = 0;
    for (const nlohmann::json& r : report["readings"]) {
        // A non-object entry ends the scan early, returning what was filled so far without setting
        // known.
        if (!r.is_object())
            return counts;
        // Reports written before they said which readings were stored: the accepted ones.
        const bool stored =
            r.contains("stored") ? r.value("stored", false) : r.value("verdict", std::string()) == "accepted";
        if (!stored)
            continue;
        // Any edge other than "left", including a missing one, is counted as right.
        const bool isLeft = r.value("edge", std::string()) == "left";
        // Each edge keeps its own next table row, so readings fill each edge's table in report
        // order.
        size_t& at = isLeft ? left : right;
        const nlohmann::json& errors = r.value("errors", nlohmann::json());
        const nlohmann::json& bits = r.value("bits", nlohmann::json());
        // Too many stored readings on one edge, or a stored reading without numeric errors and
        // bits, discards everything by returning fresh counts. A partly filled table never comes
        // out of here.
        if (at >= static_cast<size_t>(kPointTableRows) || !errors.is_number() || !bits.is_number())
            return ErrorCounts{};
        const double e = errors.get<double>();
        // Older reports carry no gated flag. For them, an accumulated reading whose errors equal
        // errorsPerPoint counts as gated.
        const bool gated = r.contains("gated")
                               ? r.value("gated", false)
                               : r.value("kind", std::string()) == "accumulated" && e == errorsPerPoint;
        (isLeft ? counts.left : counts.right)[at++] = {std::max(1.0, e), bits.get<double>(), gated};
    }
    // Known only when at least one stored reading was counted.
    counts.known = left + right > 0;
    return counts;
}

} // namespace

// The origin comes from the measurement's own fields. With allow_exceptions false, a report that
// does not parse yields a discarded value, which is no object. flagsKnown then goes false, and the
// counts, fit and modes stay default.
StoredRun storedRunOf(const StoredMeasurement& m, const std::string& logPath) {
    StoredRun run;
    run.logPath = logPath;
    run.origin.flagsKnown = true;
    run.origin.connectionType = m.connectionType;
    run.origin.identification = m.instrumentIdentity;
    run.origin.address = m.address;
    run.origin.labels = m.labels;
    const nlohmann::json report = nlohmann::json::parse(m.reportJson, nullptr, false);
    if (!report.is_object()) {
        run.origin.flagsKnown = false;
        return run;
    }
    run.counts = countsOfReadings(report);
    run.manualStartEdges = report.value("manualStartEdges", false);
    run.backToBackMode = report.value("backToBackMode", false);
    if (report.contains("fit") && report["fit"].is_object()) {
        const nlohmann::json& fit = report["fit"];
        try {
            // A fit without a method key is the standard fit. The transition density is read only
            // for the exact fit, at 0.5 when absent.
            const std::string key = fit.value("method", std::string(kStandardFitKey));
            run.fitMethod = fitMethodNamed(
                key, key == kExactFitKey ? std::optional(fit.value("transitionDensity", 0.5)) : std::nullopt);
        } catch (const std::exception&) {
            // A fit this program does not know: the standard fit, as a file's.
        }
    }
    return run;
}
