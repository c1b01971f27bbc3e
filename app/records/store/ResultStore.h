// SPDX-License-Identifier: MIT
// A store of measurements with their provenance: a local SQLite file, or a PostgreSQL server shared by a
// lab, both with one versioned schema. The log file stays the primary record of a measurement; the store
// keeps a copy of it, everything needed to trace it, and the figures for queries.
#pragma once

#include "StoreLimits.h"

#include <compare>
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
    Queued,    // a queued campaign's run that no worker has taken yet
    Running,   // being measured: its readings so far are stored, its lease held
    // Was running, but its lease lapsed: the process measuring it died or lost the store. Its readings so
    // far stay until it is measured again in its place. Never written: a running row read after its lease.
    Interrupted,
};

// "done", "failed", "abandoned", "queued", "running", "interrupted"
const char* storedStatusName(StoredStatus status);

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
    // A run of a campaign queued in the store: the campaign's id; 0 for any other.
    int64_t campaignId = 0;
    // Who measures or measured it, as a worker names itself ("bench3:4211"); empty for a run stored whole.
    std::string worker;
    // While it runs: its last heartbeat (UTC, as startedAt), the time it expects to take still (s), and
    // the readings stored so far (counted by campaignRuns and find, which also reads them into `readings`).
    std::string heartbeatAt;
    std::optional<double> secondsLeft;
    int readingsSoFar = 0;
};

// A run held while it measures: its row, and which taking of that row this is.
struct RunHold {
    int64_t id = 0;
    int64_t attempt = 0;
};

// A queued campaign: its plan, and a row for each of its runs to come (plan hash, entry, repeat, labels,
// model, address and connection type each).
struct CampaignQueue {
    std::string planHash;
    std::string planPath;
    std::string planText;
    std::string host;
    std::string queuedAt;
    std::vector<StoredMeasurement> runs;
};

// An instrument as a queued run names it: its model and address (a GPIB address or a resource string).
struct QueueInstrument {
    std::string model;
    std::string address;
    auto operator<=>(const QueueInstrument&) const = default;
};

// A queued run a worker has taken.
struct TakenRun {
    RunHold hold;
    int64_t campaignId = 0;
    int entry = 0;
    int repeat = 0;
    std::string planPath;
    std::string planText;
    bool retaken = false; // another worker held it before, and its lease lapsed
};

// How a run's end went into the store: stored, or not because the run was stored whole already (by
// `storedBy`, another worker that took it after this one's lease lapsed or before), or because this
// hold's lease lapsed and another took the run again (`superseded`: `storedBy` measures it now), and the
// end was not a done run, which alone may take the row from another.
struct RunFinish {
    bool stored = false;
    std::string storedBy;
    bool superseded = false;

    // What became of the end: "stored", "not stored: W stored it first", "not stored: W measures it again".
    std::string said() const;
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
    // The row of this campaign entry and repeat as list gives it (a running row whose lease lapsed reads
    // as interrupted, with the worker that held it); none when the store holds none.
    virtual std::optional<StoredMeasurement> planRun(const std::string& planHash, int entry, int repeat) = 0;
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

    // Runs visible while they measure. A run is started as "running", held by a lease of `leaseSec` s
    // (by the database's clock) that each renewal extends; its readings go in as they are measured, and
    // its end replaces them with the whole run, in the same row. A campaign run takes the row of its plan,
    // entry and repeat when that holds no done run; a row whose lease lapsed reads as interrupted.
    virtual RunHold startRun(const StoredMeasurement& run, const std::string& worker, double leaseSec) = 0;
    // Renews the hold's lease, stores `secondsLeft` and the readings measured since the last renewal, and
    // the figures of the points so far in place of the last ones (none leaves those; no intervals yet).
    // False when the row is no longer this hold's (another worker took it after the lease lapsed); the
    // readings are then not stored.
    virtual bool renewLease(const RunHold& hold, double leaseSec, std::optional<double> secondsLeft,
                            const std::vector<StoredReading>& readings,
                            const std::map<std::string, double>& figuresSoFar = {}) = 0;
    // Stores the run whole in the hold's row, in one transaction, unless that row holds a done run already
    // (the first result stored for a run wins), or another worker took the row since this hold's lease
    // lapsed and `run` is not done (a failed or abandoned end never takes a row another is measuring).
    virtual RunFinish finishRun(const RunHold& hold, const StoredMeasurement& run) = 0;

    // Queues a campaign: its plan, and a queued row for each run not done yet (a failed, abandoned or
    // interrupted row is queued again in its place; one running under a live lease is left to its
    // worker). Its id, which a plan queued again keeps.
    virtual int64_t queueCampaign(const CampaignQueue& campaign) = 0;
    // The instruments of the runs a worker could take now: queued, or running with their lease lapsed;
    // `withHeld` also those of the runs held under a live lease, which may yet come back to the queue.
    virtual std::vector<QueueInstrument> queuedInstruments(bool withHeld = false) = 0;
    // Takes the first run, in queue and plan order, that is queued or whose lease lapsed, on one of
    // `reachable`, for `worker`: a row no other worker can take at the same time. None when there is none.
    virtual std::optional<TakenRun> takeQueuedRun(const std::vector<QueueInstrument>& reachable,
                                                  const std::string& worker, double leaseSec) = 0;
    // The runs of queued campaign `campaignId` in plan order, each with its state and readings so far;
    // none for a campaign the store does not hold.
    virtual std::vector<StoredMeasurement> campaignRuns(int64_t campaignId) = 0;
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
