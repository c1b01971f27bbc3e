// SPDX-License-Identifier: MIT
// One connection to an SQL database, as the store needs it: statements with numbered parameters ($1, $2,
// ...), typed values, and write transactions. SQLite and PostgreSQL implement it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// NULL, an integer, a floating-point number or text.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

class SqlConnection {
public:
    enum class Dialect { SQLite, PostgreSQL };

    virtual ~SqlConnection() = default;

    virtual Dialect dialect() const = 0;
    // "SQLite file PATH" or "PostgreSQL server HOST:PORT/DATABASE".
    virtual std::string description() const = 0;
    // Runs one statement with its parameters bound to $1, $2, ...; the rows it returns. Throws StoreError
    // naming the store and the database's message.
    virtual std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Starts a transaction that will write; other writers wait for it (up to the busy time-out).
    virtual void begin() = 0;
    // Commits; the transaction is durable when this returns.
    virtual void commit() = 0;
    // Rolls back whatever the transaction wrote; never throws (the connection may already be gone).
    virtual void rollback() noexcept = 0;
    // Open and close the time bound of one store operation, all its statements together; a statement
    // outside one has a bound of its own.
    virtual void startOperation() {}
    virtual void endOperation() {}
};

// One store operation's time bound, for as long as it exists.
class SqlOperation {
public:
    explicit SqlOperation(SqlConnection& connection) : m_connection(connection) {
        connection.startOperation();
    }
    ~SqlOperation() { m_connection.endOperation(); }
    SqlOperation(const SqlOperation&) = delete;
    SqlOperation& operator=(const SqlOperation&) = delete;

private:
    SqlConnection& m_connection;
};
