// SPDX-License-Identifier: MIT
// The results store over an SQL connection: the same statements for SQLite and PostgreSQL.
#pragma once

#include "ResultStore.h"
#include "SqlConnection.h"

#include <memory>

class SqlResultStore : public ResultStore {
public:
    // Takes the connection and brings its store to the present schema, or with `readOnly` reads the store
    // as it is, of any schema up to the present one, and never writes to it. Throws StoreError.
    explicit SqlResultStore(std::unique_ptr<SqlConnection> connection, bool readOnly = false);

    int64_t add(const StoredMeasurement& measurement) override;
    bool holdsEntry(const std::string& planHash, int entry, int repeat) override;
    std::optional<StoredMeasurement> planRun(const std::string& planHash, int entry, int repeat) override;
    std::vector<StoredMeasurement> list(const StoreFilter& filter) override;
    std::optional<StoredMeasurement> find(int64_t id) override;
    void checkWritable() override;
    std::string description() const override;
    RunHold startRun(const StoredMeasurement& run, const std::string& worker, double leaseSec) override;
    bool renewLease(const RunHold& hold, double leaseSec, std::optional<double> secondsLeft,
                    const std::vector<StoredReading>& readings,
                    const std::map<std::string, double>& figuresSoFar = {}) override;
    RunFinish finishRun(const RunHold& hold, const StoredMeasurement& run) override;
    int64_t queueCampaign(const CampaignQueue& campaign) override;
    std::vector<QueueInstrument> queuedInstruments(bool withHeld = false) override;
    std::optional<TakenRun> takeQueuedRun(const std::vector<QueueInstrument>& reachable,
                                          const std::string& worker, double leaseSec) override;
    std::vector<StoredMeasurement> campaignRuns(int64_t campaignId) override;

private:
    std::string measurementColumns() const;
    // The database's time plus parameter $`parameter` s, for a lease's end.
    std::string leaseSql(int parameter) const;

    std::unique_ptr<SqlConnection> m_connection;
    int m_version = 0; // of the store's schema; 0 for a database that holds no store yet
};
