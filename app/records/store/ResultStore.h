// SPDX-License-Identifier: MIT
// A store of measurements with their provenance: a local SQLite file, or a PostgreSQL server shared by a
// lab, both with one versioned schema. The log file stays the primary record of a measurement; the store
// keeps a copy of it, everything needed to trace it, and the figures for queries.
#pragma once

#include "StoreLimits.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A store that cannot be opened, read or written; what() says which store and why.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One reading of a run, as `measure --json` lists it.
struct StoredReading {
    std::string edge; // "left" or "right"
    int index = 0;
    double delayPS = 0;
    double ber = 0;
    std::string kind;    // "delta" or "accumulated"
    std::string verdict; // as the run judged it
    double seconds = 0;
    // The errors counted and the bits compared; none for a failed reading, or one stored before the store
    // kept them.
    std::optional<double> errors, bits;
};

enum class StoredStatus {
    Done,      // the run ended as planned (with or without jitter figures)
    Failed,    // an instrument fault or an error ended it; `messages` say what
    Abandoned, // stopped by the user before it ended; its log holds what was measured
};

const char* storedStatusName(StoredStatus status); // "done", "failed", "abandoned"

struct StoredMeasurement {
    int64_t id = 0; // given by the store; 0 before it is added
    // The campaign entry it measured: the plan file's SHA-256, the entry's number and the repeat, both
    // from 0. An empty planHash for a measurement made outside a campaign.
    std::string planHash;
    int entry = -1;
    int repeat = 0;
    std::map<std::string, std::string> labels;
    StoredStatus status = StoredStatus::Done;
    std::vector<std::string> messages;
    // Provenance.
    std::string model;              // the instrument model that measured it ("QX460"); empty when unknown
    std::string instrumentIdentity; // the instrument's *IDN? reply
    std::string connectionType;     // "GPIB", "VXI-11", "socket", "USBTMC" or "simulated"
    std::string address;            // the GPIB address or the resource string
    std::string softwareVersion;
    std::string host;
    std::string startedAt; // UTC, ISO 8601 with milliseconds: "2026-12-09T05:06:20.123Z"
    std::string endedAt;
    std::string logPath;
    std::string logSha256; // lower-case hex
    std::string logText;   // the log file's whole text, to write it back
    // The whole measurement as `measure --json` prints it (setup, fit, figures, intervals, readings).
    std::string reportJson;
    // The fit that made the headline figures, by the name every view gives it ("standard fit"); empty
    // for a measurement stored before the store kept it and whose report names none.
    std::string fit;
    // The headline figures under the names `measure --json` uses ("totalJitterPS",
    // "deterministicJitterPS", "randomJitterSigmaPS", "eyeOpeningPS", ...), and their 95 % intervals
    // under the same names; the best estimate's under the same names after "best." ("best.totalJitterPS");
    // a figure the fit did not give is absent.
    std::map<std::string, double> figures;
    std::map<std::string, std::pair<double, double>> intervals;
    std::vector<StoredReading> readings;
};

// Which measurements a query lists: every label given must match exactly, and none may have started
// before `since` (ISO 8601, UTC; empty for any time).
struct StoreFilter {
    std::vector<std::pair<std::string, std::string>> labels;
    std::string since;
};

// One store object serves one thread at a time; another thread opens a store of its own on the same URL
// (writers of other threads and processes wait for each other).
class ResultStore {
public:
    virtual ~ResultStore() = default;

    // Adds one measurement, its labels and readings in one transaction, durable when this returns; its
    // id. Never leaves half of it stored.
    virtual int64_t add(const StoredMeasurement& measurement) = 0;
    // Whether the store holds a done measurement of this campaign entry and repeat; one stored as failed
    // or abandoned is replaced by the next add of the same entry and repeat.
    virtual bool holdsEntry(const std::string& planHash, int entry, int repeat) = 0;
    // The measurements the filter lets through, oldest first, without their readings, log text and report.
    virtual std::vector<StoredMeasurement> list(const StoreFilter& filter) = 0;
    // One measurement in full; none when no measurement has this id.
    virtual std::optional<StoredMeasurement> find(int64_t id) = 0;
    // Throws StoreError, naming the store and saying why, when an add would be refused for want of the
    // right to write (a read-only file or mount, a user without the privilege, a read-only server), so
    // that a command can say so before it measures anything. Writes nothing.
    virtual void checkWritable() = 0;
    // "SQLite file PATH" or "PostgreSQL server HOST:PORT/DATABASE", for messages.
    virtual std::string description() const = 0;
};

// Whether `url` names a PostgreSQL server ("postgresql://..." or "postgres://..."); anything else names
// an SQLite file.
bool isServerUrl(const std::string& url);

// Opens (creating or upgrading it to the present schema when needed) the store `url` names: a
// "postgresql://" or "postgres://" URL for a server, anything else the path of an SQLite file. Throws
// StoreError, naming the store, when it cannot be opened or was written by a newer Quindle. Each operation
// of the store gives up, with a StoreError, once it waited `limits` on the database.
std::unique_ptr<ResultStore> openResultStore(const std::string& url, const StoreLimits& limits = {});

// Opens the store `url` names for queries, which never write to it: neither created nor upgraded, an
// SQLite file read without being written (as immutable where its folder takes no shared-memory file), a
// server's session read-only. A store of an older schema is read as it is; a database with no store yet
// holds no measurements. Throws StoreError, naming the store, when it cannot be read.
std::unique_ptr<ResultStore> openStoreForReading(const std::string& url, const StoreLimits& limits = {});
