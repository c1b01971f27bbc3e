// SPDX-License-Identifier: MIT
// A connection to an SQLite file through the system's libsqlite3: write-ahead log, a busy time-out so that
// several processes can write to one file, and commits synced to disk.
#pragma once

#include "SqlConnection.h"
#include "StoreLimits.h"

#include <chrono>
#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection : public SqlConnection {
public:
    enum class Access {
        Write, // created when missing, in write-ahead-log mode
        // The file as it is, never written: a query. Where its write-ahead log's shared-memory file cannot
        // be had (a folder the user may not write), the file is read as immutable: what was checkpointed
        // into it, without locks.
        Read,
        Immutable, // read as immutable from the start
    };

    // Opens the file at `path`. A statement waits for another writer's lock up to `limits`' time-out, and
    // no longer than its grace after a stop request. Throws StoreError when it cannot.
    explicit SqliteConnection(const std::string& path, StoreLimits limits = {},
                              Access access = Access::Write);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Dialect dialect() const override { return Dialect::SQLite; }
    std::string description() const override;
    std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;

    // Whether the file is read as immutable.
    bool immutable() const { return m_immutable; }

private:
    static int waitForLock(void* connection, int attempt);
    void open(int flags, const std::string& name);
    void close() noexcept;
    [[noreturn]] void fail(const std::string& what) const;
    sqlite3_stmt* prepared(const std::string& sql);

    std::string m_path;
    sqlite3* m_db = nullptr;
    bool m_immutable = false;
    StoreLimits m_limits;
    // When the present wait for a lock began, and when it ends.
    std::chrono::steady_clock::time_point m_waitEnds;
    bool m_stopSeen = false;
    std::map<std::string, sqlite3_stmt*> m_statements;
};
