// SPDX-License-Identifier: MIT
// A connection to a PostgreSQL server through libpq, for a store several benches write to.
#pragma once

#include "SqlConnection.h"
#include "StoreLimits.h"

#include <chrono>
#include <optional>
#include <string>

struct pg_conn;
struct pg_result;

class PostgresConnection : public SqlConnection {
public:
    // Connects to the server a "postgresql://" URL names, within the URL's connect_timeout (10 s when it
    // gives none). Throws StoreError when it cannot.
    explicit PostgresConnection(const std::string& url, StoreLimits limits = {});
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Dialect dialect() const override { return Dialect::PostgreSQL; }
    std::string description() const override { return m_description; }
    std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    // A connection the server dropped, or that a missed deadline gave up, is made again here, never
    // inside a transaction.
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    void startOperation() override;
    void endOperation() override;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    void connect();
    void reconnectIfLost();
    // Waits until the connection's socket is ready for `events` (poll's), the deadline (`bound` from the
    // wait's start, for the message) passes or a stop is taken; gives the connection up and throws
    // StoreError on the last two.
    void waitFor(short events, Deadline& deadline, std::chrono::milliseconds bound);
    [[noreturn]] void giveUp(const std::string& why);
    Deadline deadline() const;
    // The result of the last statement in `sql`, its bound values in `values`; none on a failure.
    pg_result* execute(const std::string& sql, const std::vector<const char*>& values);

    std::string m_url;
    std::string m_description;
    StoreLimits m_limits;
    std::chrono::milliseconds m_connectTimeout{10000};
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;
    std::optional<Deadline> m_operationDeadline;
};
