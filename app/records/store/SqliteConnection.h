// SPDX-License-Identifier: MIT
// A connection to an SQLite file through the system's libsqlite3: write-ahead log, a busy time-out so that
// several processes can write to one file, and commits synced to disk.
#pragma once

#include "SqlConnection.h"

#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection : public SqlConnection {
public:
    // Opens (creating it when missing) the file at `path`. Throws StoreError when it cannot.
    explicit SqliteConnection(const std::string& path, int busyTimeoutMs = 10000);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Dialect dialect() const override { return Dialect::SQLite; }
    std::string description() const override;
    std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;

private:
    [[noreturn]] void fail(const std::string& what) const;
    sqlite3_stmt* prepared(const std::string& sql);

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_statements;
};
