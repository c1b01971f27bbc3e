// SPDX-License-Identifier: MIT
// A connection to a PostgreSQL server through libpq, in its non-blocking mode: every wait on the server is
// a poll() of our own with a deadline, in short slices that look for a stop request. libpq's blocking calls
// wait in poll() for ever when a server stops answering (a hung backend, a network partition): a stopped
// backend enforces none of its own time-outs.
#include "PostgresConnection.h"

#include "ResultStore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string_view>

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

// The connect_timeout a URL gives, in s; none when it gives none or one libpq would not take.
std::optional<int> connectTimeoutOf(const std::string& url) {
    std::optional<int> seconds;
    char* error = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(url.c_str(), &error)) {
        for (PQconninfoOption* o = options; o->keyword != nullptr; ++o)
            if (o->val != nullptr && std::string(o->keyword) == "connect_timeout") {
                int value = 0;
                const std::string_view text(o->val);
                const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (ec == std::errc() && end == text.data() + text.size() && value > 0)
                    seconds = value;
            }
        PQconninfoFree(options);
    }
    PQfreemem(error);
    return seconds;
}

// "10 s", "0.25 s".
std::string secondsText(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

// The slice of a wait after which a stop request is looked at again.
constexpr std::chrono::milliseconds kSlice{100};

using ResultPointer = std::unique_ptr<PGresult, decltype(&PQclear)>;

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

PostgresConnection::PostgresConnection(const std::string& url, StoreLimits limits)
    : m_url(url), m_description(describe(url)), m_limits(std::move(limits)) {
    // A server that does not answer is given up after 10 s rather than the system's minutes, unless the URL
    // sets its own connect_timeout.
    if (const std::optional<int> seconds = connectTimeoutOf(url))
        m_connectTimeout = std::chrono::seconds(*seconds);
    connect();
}

PostgresConnection::~PostgresConnection() {
    PQfinish(m_conn);
}

void PostgresConnection::connect() {
    PQfinish(m_conn);
    m_inTransaction = false;
    Deadline until = std::chrono::steady_clock::now() + m_connectTimeout;
    std::chrono::milliseconds bound = m_connectTimeout;
    if (m_operationDeadline && *m_operationDeadline < until) {
        until = *m_operationDeadline;
        bound = m_limits.timeout;
    }
    const char* const keywords[] = {"dbname", nullptr};
    const char* const values[] = {m_url.c_str(), nullptr};
    m_conn = PQconnectStartParams(keywords, values, 1);
    if (m_conn == nullptr || PQstatus(m_conn) == CONNECTION_BAD) {
        const std::string why = cause(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw StoreError(m_description + ": " + why);
    }
    // As libpq asks: the first wait is for the socket to take what it has to send.
    for (PostgresPollingStatusType polled = PGRES_POLLING_WRITING; polled != PGRES_POLLING_OK;
         polled = PQconnectPoll(m_conn)) {
        if (polled == PGRES_POLLING_FAILED) {
            const std::string why = cause(m_conn);
            PQfinish(m_conn);
            m_conn = nullptr;
            throw StoreError(m_description + ": " + why);
        }
        waitFor(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT, until, bound);
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    if (PQsetnonblocking(m_conn, 1) != 0)
        giveUp(cause(m_conn));
}

void PostgresConnection::giveUp(const std::string& why) {
    PQfinish(m_conn);
    m_conn = nullptr;
    m_inTransaction = false;
    throw StoreError(m_description + ": " + why);
}

void PostgresConnection::waitFor(short events, Deadline& until, std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    bool stopSeen = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!stopSeen && m_limits.stopRequested && m_limits.stopRequested()) {
            stopSeen = true;
            until = std::min(until, now + m_limits.graceAfterStop);
        }
        if (now >= until)
            giveUp(stopSeen ? "given up at a request to stop; the server had not answered"
                            : "no answer within " + secondsText(bound) + "; the connection is given up");
        const auto slice = std::min<Clock::duration>(until - now, kSlice);
        pollfd socket{PQsocket(m_conn), events, 0};
        if (socket.fd < 0)
            giveUp(cause(m_conn));
        const int waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
        const int ready = ::poll(&socket, 1, waitMs);
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            giveUp("cannot wait for the server");
    }
}

PostgresConnection::Deadline PostgresConnection::deadline() const {
    return m_operationDeadline ? *m_operationDeadline : std::chrono::steady_clock::now() + m_limits.timeout;
}

void PostgresConnection::startOperation() {
    m_operationDeadline = std::chrono::steady_clock::now() + m_limits.timeout;
}

void PostgresConnection::endOperation() {
    m_operationDeadline.reset();
}

void PostgresConnection::reconnectIfLost() {
    if (m_inTransaction)
        return;
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK)
        connect();
}

pg_result* PostgresConnection::execute(const std::string& sql, const std::vector<const char*>& values) {
    Deadline until = deadline();
    if (!PQsendQueryParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0))
        return nullptr;
    for (;;) {
        const int flushed = PQflush(m_conn);
        if (flushed == 0)
            break;
        if (flushed < 0)
            return nullptr;
        waitFor(POLLIN | POLLOUT, until, m_limits.timeout);
        if (!PQconsumeInput(m_conn))
            return nullptr;
    }
    ResultPointer last(nullptr, &PQclear);
    for (;;) {
        while (PQisBusy(m_conn)) {
            waitFor(POLLIN, until, m_limits.timeout);
            if (!PQconsumeInput(m_conn))
                return nullptr;
        }
        PGresult* next = PQgetResult(m_conn);
        if (next == nullptr)
            return last.release();
        last.reset(next);
    }
}

std::vector<SqlRow> PostgresConnection::query(const std::string& sql, const std::vector<SqlValue>& params) {
    reconnectIfLost();
    if (m_conn == nullptr)
        throw StoreError(m_description + ": the connection was given up");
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
    ResultPointer result(execute(sql, values), &PQclear);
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
        // else); nothing was under way, so connecting again and starting over loses nothing. A connection
        // given up for want of an answer stays given up.
        if (m_conn == nullptr)
            throw;
        connect();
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
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK)
        return;
    // A bound of its own: the operation's may be spent already.
    const std::optional<Deadline> operation = m_operationDeadline;
    m_operationDeadline.reset();
    try {
        query("ROLLBACK");
    } catch (const StoreError&) {
        // Given up, or gone: the server drops the transaction with the connection.
    }
    m_operationDeadline = operation;
}
