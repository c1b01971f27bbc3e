// SPDX-License-Identifier: MIT
// A connection to a PostgreSQL server through libpq.
#include "PostgresConnection.h"

#include "ResultStore.h"

#include <charconv>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>

namespace {

// The server's words for a failure, on one line.
std::string cause(PGconn* conn) {
    const std::string raw = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    // libpq breaks its messages over indented lines.
    std::string message;
    for (const char c : raw) {
        if (c == '\n' && !message.empty() && std::string(".:?! ").find(message.back()) == std::string::npos)
            message += '.';
        const bool space = c == '\n' || c == '\t' || c == ' ';
        if (!space)
            message += c;
        else if (!message.empty() && message.back() != ' ')
            message += ' ';
    }
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    return message.empty() ? "unknown failure" : message;
}

// "PostgreSQL server HOST:PORT/DATABASE" from the URL's parts, never with its password.
std::string describe(const std::string& url) {
    std::string host = "localhost", port = "5432", database;
    char* error = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(url.c_str(), &error)) {
        for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
            if (o->val == nullptr || *o->val == '\0')
                continue;
            const std::string key = o->keyword;
            if (key == "host")
                host = o->val;
            else if (key == "port")
                port = o->val;
            else if (key == "dbname")
                database = o->val;
            else if (key == "user" && database.empty())
                database = o->val;
        }
        PQconninfoFree(options);
    }
    PQfreemem(error);
    return "PostgreSQL server " + host + ":" + port + "/" + database;
}

void ignoreNotice(void*, const char*) {}

SqlValue valueOf(PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column))
        return {};
    const char* text = PQgetvalue(result, row, column);
    const std::string_view view(text, static_cast<size_t>(PQgetlength(result, row, column)));
    switch (PQftype(result, column)) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
    {
        int64_t value = 0;
        std::from_chars(view.data(), view.data() + view.size(), value);
        return value;
    }
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return std::strtod(text, nullptr);
    default:
        return std::string(view);
    }
}

} // namespace

PostgresConnection::PostgresConnection(const std::string& url) : m_description(describe(url)) {
    // A server that does not answer is given up after 10 s rather than the system's minutes, unless the URL
    // sets its own connect_timeout (the URL's values come later and win).
    const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {"10", url.c_str(), nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
        const std::string why = cause(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw StoreError(m_description + ": " + why);
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
}

PostgresConnection::~PostgresConnection() {
    PQfinish(m_conn);
}

void PostgresConnection::reconnectIfLost() {
    if (m_inTransaction || PQstatus(m_conn) == CONNECTION_OK)
        return;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw StoreError(m_description + ": " + cause(m_conn));
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
}

std::vector<SqlRow> PostgresConnection::query(const std::string& sql, const std::vector<SqlValue>& params) {
    reconnectIfLost();
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
        const SqlValue& p = params[i];
        if (std::holds_alternative<int64_t>(p))
            texts[i] = std::to_string(std::get<int64_t>(p));
        else if (std::holds_alternative<double>(p)) {
            char buffer[64];
            // The shortest text that reads back as the same double.
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(p)).ptr;
            texts[i].assign(buffer, end);
        } else if (std::holds_alternative<std::string>(p))
            texts[i] = std::get<std::string>(p);
        else
            continue;
        values[i] = texts[i].c_str();
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                     nullptr, 0),
        &PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError(m_description + ": " + cause(m_conn));
    std::vector<SqlRow> rows;
    const int rowCount = PQntuples(result.get()), columns = PQnfields(result.get());
    rows.reserve(static_cast<size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        SqlRow row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(valueOf(result.get(), r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

void PostgresConnection::begin() {
    try {
        query("BEGIN");
    } catch (const StoreError&) {
        // A server that restarted since the last statement is noticed only now (BEGIN fails for nothing
        // else); nothing was under way, so connecting again and starting over loses nothing.
        PQreset(m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw StoreError(m_description + ": " + cause(m_conn));
        PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
        query("BEGIN");
    }
    m_inTransaction = true;
}

void PostgresConnection::commit() {
    query("COMMIT");
    m_inTransaction = false;
}

void PostgresConnection::rollback() noexcept {
    m_inTransaction = false;
    if (PQstatus(m_conn) == CONNECTION_OK)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}
