// SPDX-License-Identifier: MIT
// Opens the store a URL or path names.
#include "ResultStore.h"

#include "PostgresConnection.h"
#include "SqlResultStore.h"
#include "SqliteConnection.h"

bool isServerUrl(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// Any non-empty url that is not a server URL is taken as an SQLite path. Both kinds get the same
// SqlResultStore, whose constructor brings the schema up to date.
std::unique_ptr<ResultStore> openResultStore(const std::string& url, const StoreLimits& limits) {
    if (url.empty())
        throw StoreError("No results store named");
    if (isServerUrl(url))
        return std::make_unique<SqlResultStore>(std::make_unique<PostgresConnection>(url, limits));
    return std::make_unique<SqlResultStore>(std::make_unique<SqliteConnection>(url, limits));
}

std::unique_ptr<ResultStore> openStoreForReading(const std::string& url, const StoreLimits& limits) {
    if (url.empty())
        throw StoreError("No results store named");
    if (isServerUrl(url)) {
        auto connection = std::make_unique<PostgresConnection>(url, limits);
        // The session is made read-only before the store reads anything, so no later statement on
        // this connection can write.
        connection->query("SET default_transaction_read_only = on");
        return std::make_unique<SqlResultStore>(std::move(connection), true);
    }
    return std::make_unique<SqlResultStore>(
        std::make_unique<SqliteConnection>(url, limits, SqliteConnection::Access::Read), true);
}

std::string RunFinish::said() const {
    if (stored)
        return "stored";
    const std::string who = storedBy.empty() ? "another process" : storedBy;
    // With stored false, storedBy empty and superseded true, this gives "not stored: another
    // process measures it again".
    return "not stored: " + who + (superseded ? " measures it again" : " stored it first");
}
