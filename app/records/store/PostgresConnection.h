// SPDX-License-Identifier: MIT
// A connection to a PostgreSQL server through libpq, for a store several benches write to.
#pragma once

#include "SqlConnection.h"

#include <string>

struct pg_conn;

class PostgresConnection : public SqlConnection {
public:
    // Connects to the server a "postgresql://" URL names. Throws StoreError when it cannot.
    explicit PostgresConnection(const std::string& url);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Dialect dialect() const override { return Dialect::PostgreSQL; }
    std::string description() const override { return m_description; }
    std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    // A connection the server dropped is made again here, never inside a transaction.
    void begin() override;
    void commit() override;
    void rollback() noexcept override;

private:
    void reconnectIfLost();

    std::string m_description;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;
};
