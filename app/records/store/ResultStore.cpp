// SPDX-License-Identifier: MIT
// Opens the store a URL or path names.
#include "ResultStore.h"

#include "PostgresConnection.h"
#include "SqlResultStore.h"
#include "SqliteConnection.h"

std::unique_ptr<ResultStore> openResultStore(const std::string& url, const StoreLimits& limits) {
    if (url.empty())
        throw StoreError("No results store named");
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return std::make_unique<SqlResultStore>(std::make_unique<PostgresConnection>(url, limits));
    return std::make_unique<SqlResultStore>(
        std::make_unique<SqliteConnection>(url, static_cast<int>(limits.timeout.count())));
}
