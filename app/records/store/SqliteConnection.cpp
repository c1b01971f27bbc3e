// SPDX-License-Identifier: MIT
// A connection to an SQLite file through the system's libsqlite3.
#include "SqliteConnection.h"

#include "ResultStore.h"

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int kLockRetryMs = 10;

// SQLite numbers its parameters ?1, ?2, ...; the store writes them as PostgreSQL does, $1, $2, ...
std::string sqliteParameters(const std::string& sql) {
    std::string out = sql;
    for (char& c : out)
        if (c == '$')
            c = '?';
    return out;
}

// "file:PATH?immutable=1", the path's own '%', '?' and '#' escaped as a URI needs them.
std::string immutableUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else
            uri += c;
    }
    return uri + "?immutable=1";
}

} // namespace

SqliteConnection::SqliteConnection(const std::string& path, StoreLimits limits, Access access)
    : m_path(path), m_limits(std::move(limits)) {
    const int busyTimeoutMs = static_cast<int>(m_limits.timeout.count());
    if (access != Access::Write) {
        if (access == Access::Read) {
            open(SQLITE_OPEN_READONLY, path);
            // The first read needs the write-ahead log's shared memory, which a reader that may not create
            // files in the folder cannot have; such a reader gets the file as immutable.
            const int rc =
                sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                return;
            const int primary = rc & 0xff;
            if (primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY) {
                const std::string cause = sqlite3_errmsg(m_db);
                close();
                throw StoreError(description() + ": " + cause);
            }
            close();
        }
        open(SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, immutableUri(path));
        m_immutable = true;
        return;
    }
    open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path);
    try {
        // Readers never wait for a writer in WAL mode, and writers of other processes wait for each other
        // through the busy time-out. With NORMAL a commit is in the write-ahead log when add() returns:
        // it survives the program being killed at any moment. Only a power cut can undo the last commits
        // (never half of one); a campaign's --resume then measures those runs again. Syncing every commit
        // (FULL) cost 3 % of a campaign at the bench's full speed, 60 % of all it spent beyond its runs.
        //
        // Turning a new file to WAL takes its lock without waiting through the busy handler: another
        // process creating the same store at that moment makes it fail at once, so wait here instead.
        for (int waitedMs = 0;; waitedMs += kLockRetryMs) {
            try {
                query("PRAGMA journal_mode=WAL");
                break;
            } catch (const StoreError&) {
                const int code = sqlite3_errcode(m_db);
                if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || waitedMs >= busyTimeoutMs)
                    throw;
                sqlite3_sleep(kLockRetryMs);
            }
        }
        query("PRAGMA synchronous=NORMAL");
        query("PRAGMA foreign_keys=ON");
    } catch (...) {
        close();
        throw;
    }
}

// SQLite's own busy time-out, which also gives up soon after a stop request: another writer that holds
// its lock for long keeps no stopped program waiting.
int SqliteConnection::waitForLock(void* connection, int attempt) {
    auto& self = *static_cast<SqliteConnection*>(connection);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        self.m_waitEnds = now + self.m_limits.timeout;
        self.m_stopSeen = false;
    }
    if (!self.m_stopSeen && self.m_limits.stopRequested && self.m_limits.stopRequested()) {
        self.m_stopSeen = true;
        self.m_waitEnds = std::min(self.m_waitEnds, now + self.m_limits.graceAfterStop);
    }
    if (now >= self.m_waitEnds)
        return 0;
    sqlite3_sleep(kLockRetryMs);
    return 1;
}

void SqliteConnection::open(int flags, const std::string& name) {
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string cause = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        close();
        throw StoreError(description() + ": " + cause);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, &SqliteConnection::waitForLock, this);
}

void SqliteConnection::close() noexcept {
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    sqlite3_close(m_db);
    m_db = nullptr;
}

SqliteConnection::~SqliteConnection() {
    close();
}

std::string SqliteConnection::description() const {
    return "SQLite file " + m_path;
}

void SqliteConnection::fail(const std::string& what) const {
    throw StoreError(description() + ": " + what + ": " + sqlite3_errmsg(m_db));
}

sqlite3_stmt* SqliteConnection::prepared(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    // Statements differ in their number of rows; keep the cache from growing without bound.
    if (m_statements.size() >= 200) {
        for (auto& [cachedSql, cached] : m_statements)
            sqlite3_finalize(cached);
        m_statements.clear();
    }
    sqlite3_stmt* statement = nullptr;
    const std::string text = sqliteParameters(sql);
    if (sqlite3_prepare_v2(m_db, text.c_str(), static_cast<int>(text.size()), &statement, nullptr) !=
        SQLITE_OK)
        fail("cannot prepare a statement");
    if (statement == nullptr) // only white space or a comment
        throw StoreError(description() + ": an empty statement");
    m_statements.emplace(sql, statement);
    return statement;
}

std::vector<SqlRow> SqliteConnection::query(const std::string& sql, const std::vector<SqlValue>& params) {
    sqlite3_stmt* statement = prepared(sql);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const SqlValue& value = params[i];
        int rc = SQLITE_OK;
        if (std::holds_alternative<int64_t>(value))
            rc = sqlite3_bind_int64(statement, index, std::get<int64_t>(value));
        else if (std::holds_alternative<double>(value))
            rc = sqlite3_bind_double(statement, index, std::get<double>(value));
        else if (std::holds_alternative<std::string>(value)) {
            const std::string& text = std::get<std::string>(value);
            rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else
            rc = sqlite3_bind_null(statement, index);
        if (rc != SQLITE_OK)
            fail("cannot bind a parameter");
    }
    std::vector<SqlRow> rows;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            // Keep the message before the reset, which may replace it.
            const std::string cause = sqlite3_errmsg(m_db);
            sqlite3_reset(statement);
            throw StoreError(description() + ": " + cause);
        }
        const int columns = sqlite3_column_count(statement);
        SqlRow row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row[static_cast<size_t>(c)] = static_cast<int64_t>(sqlite3_column_int64(statement, c));
                break;
            case SQLITE_FLOAT:
                row[static_cast<size_t>(c)] = sqlite3_column_double(statement, c);
                break;
            case SQLITE_NULL:
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row[static_cast<size_t>(c)] =
                    std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, c)));
            }
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    return rows;
}

// IMMEDIATE takes the write lock at once: a deferred transaction that reads first and writes later can
// meet another writer in a way the busy time-out cannot resolve.
void SqliteConnection::begin() {
    query("BEGIN IMMEDIATE");
}

void SqliteConnection::commit() {
    query("COMMIT");
}

void SqliteConnection::rollback() noexcept {
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}
