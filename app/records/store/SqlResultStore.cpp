// SPDX-License-Identifier: MIT
// The results store over an SQL connection.
#include "SqlResultStore.h"

#include "StoreSchema.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const char* const measurementColumnsBeforeFit =
    "m.id, m.plan_hash, m.entry, m.repeat_number, m.status, m.instrument_identity, m.connection_type, "
    "m.address, m.software_version, m.host, m.started_at, m.ended_at, m.log_path, m.log_sha256";

std::string text(const SqlValue& value) {
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

int64_t integer(const SqlValue& value) {
    return std::holds_alternative<int64_t>(value) ? std::get<int64_t>(value) : 0;
}

std::optional<double> number(const SqlValue& value) {
    if (std::holds_alternative<double>(value))
        return std::get<double>(value);
    if (std::holds_alternative<int64_t>(value))
        return static_cast<double>(std::get<int64_t>(value));
    return std::nullopt;
}

// A figure that is not a finite number is stored as NULL, never as a stand-in value.
SqlValue finiteOrNull(double value) {
    return std::isfinite(value) ? SqlValue(value) : SqlValue();
}

StoredStatus statusFromName(const std::string& name) {
    if (name == storedStatusName(StoredStatus::Failed))
        return StoredStatus::Failed;
    if (name == storedStatusName(StoredStatus::Abandoned))
        return StoredStatus::Abandoned;
    return StoredStatus::Done;
}

StoredMeasurement measurementFromRow(const SqlRow& row) {
    StoredMeasurement m;
    m.id = integer(row[0]);
    m.planHash = text(row[1]);
    m.entry = static_cast<int>(integer(row[2]));
    m.repeat = static_cast<int>(integer(row[3]));
    m.status = statusFromName(text(row[4]));
    m.instrumentIdentity = text(row[5]);
    m.connectionType = text(row[6]);
    m.address = text(row[7]);
    m.softwareVersion = text(row[8]);
    m.host = text(row[9]);
    m.startedAt = text(row[10]);
    m.endedAt = text(row[11]);
    m.logPath = text(row[12]);
    m.logSha256 = text(row[13]);
    m.fit = text(row[14]);
    m.model = text(row[15]);
    return m;
}

// The condition on measurements `m` a filter sets, with its parameters appended to `params`.
std::string filterCondition(const StoreFilter& filter, std::vector<SqlValue>& params) {
    std::string where = "1 = 1";
    for (const auto& [key, value] : filter.labels) {
        params.emplace_back(key);
        params.emplace_back(value);
        const std::string k = std::to_string(params.size() - 1), v = std::to_string(params.size());
        // Through the index on key and value: the measurements with the label, not every measurement.
        where += " AND m.id IN (SELECT l.measurement_id FROM labels l WHERE l.key = $" + k +
                 " AND l.value = $" + v + ")";
    }
    if (!filter.since.empty()) {
        params.emplace_back(filter.since);
        where += " AND m.started_at >= $" + std::to_string(params.size());
    }
    return where;
}

// Inserts rows of `width` values each, many rows per statement: a server is asked once per hundred rows,
// not once per row.
void insertRows(SqlConnection& db, const std::string& tableAndColumns, size_t width,
                const std::vector<SqlValue>& values) {
    constexpr size_t rowsPerStatement = 100;
    const size_t rows = values.size() / width;
    for (size_t first = 0; first < rows; first += rowsPerStatement) {
        const size_t count = std::min(rowsPerStatement, rows - first);
        std::string sql = "INSERT INTO " + tableAndColumns + " VALUES ";
        for (size_t r = 0; r < count; ++r) {
            sql += r == 0 ? "(" : ", (";
            for (size_t c = 0; c < width; ++c)
                sql += (c == 0 ? "$" : ", $") + std::to_string(r * width + c + 1);
            sql += ")";
        }
        const auto begin = values.begin() + static_cast<std::ptrdiff_t>(first * width);
        db.query(sql, std::vector<SqlValue>(begin, begin + static_cast<std::ptrdiff_t>(count * width)));
    }
}

} // namespace

const char* storedStatusName(StoredStatus status) {
    switch (status) {
    case StoredStatus::Done:
        return "done";
    case StoredStatus::Failed:
        return "failed";
    case StoredStatus::Abandoned:
        return "abandoned";
    }
    return "done";
}

SqlResultStore::SqlResultStore(std::unique_ptr<SqlConnection> connection, bool readOnly)
    : m_connection(std::move(connection)) {
    SqlOperation bound(*m_connection);
    if (readOnly)
        m_version = readSchemaVersion(*m_connection);
    else {
        upgradeSchema(*m_connection);
        m_version = presentSchemaVersion;
    }
}

// A store read as it is may be older than the fit's or the model's column: its runs then name none.
std::string SqlResultStore::measurementColumns() const {
    return std::string(measurementColumnsBeforeFit) + (m_version >= 3 ? ", m.fit" : ", '' AS fit") +
           (m_version >= 4 ? ", m.model" : ", '' AS model");
}

std::string SqlResultStore::description() const {
    return m_connection->description();
}

int64_t SqlResultStore::add(const StoredMeasurement& m) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    db.begin();
    try {
        // A campaign run stored as failed or abandoned is measured again on resume: the new row takes the
        // old one's place, in the same transaction.
        if (!m.planHash.empty()) {
            const std::string older = "(SELECT id FROM measurements WHERE plan_hash = $1 AND entry = $2 AND "
                                      "repeat_number = $3 AND status <> 'done')";
            const std::vector<SqlValue> run{m.planHash, int64_t{m.entry}, int64_t{m.repeat}};
            for (const char* table : {"logs", "labels", "figures", "readings", "messages"})
                db.query(std::string("DELETE FROM ") + table + " WHERE measurement_id IN " + older, run);
            db.query("DELETE FROM measurements WHERE id IN " + older, run);
        }
        const std::vector<SqlRow> inserted = db.query(
            "INSERT INTO measurements (plan_hash, entry, repeat_number, status, instrument_identity, "
            "connection_type, address, software_version, host, started_at, ended_at, log_path, log_sha256, "
            "fit, model) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15) RETURNING "
            "id",
            {m.planHash, int64_t{m.entry}, int64_t{m.repeat}, std::string(storedStatusName(m.status)),
             m.instrumentIdentity, m.connectionType, m.address, m.softwareVersion, m.host, m.startedAt,
             m.endedAt, m.logPath, m.logSha256, m.fit, m.model});
        if (inserted.size() != 1 || !std::holds_alternative<int64_t>(inserted[0][0]))
            throw StoreError(db.description() + ": the new measurement was given no id");
        const int64_t id = std::get<int64_t>(inserted[0][0]);
        db.query("INSERT INTO logs (measurement_id, log_text, report_json) VALUES ($1, $2, $3)",
                 {id, m.logText, m.reportJson});
        std::vector<SqlValue> labels, figures, readings, messages;
        for (const auto& [key, value] : m.labels)
            labels.insert(labels.end(), {id, key, value});
        for (const auto& [name, value] : m.figures) {
            SqlValue low, high;
            if (auto interval = m.intervals.find(name); interval != m.intervals.end()) {
                low = finiteOrNull(interval->second.first);
                high = finiteOrNull(interval->second.second);
            }
            figures.insert(figures.end(), {id, name, finiteOrNull(value), low, high});
        }
        for (const StoredReading& r : m.readings)
            readings.insert(readings.end(), {id, r.edge, int64_t{r.index}, finiteOrNull(r.delayPS),
                                             finiteOrNull(r.ber), r.kind, r.verdict, finiteOrNull(r.seconds),
                                             r.errors ? finiteOrNull(*r.errors) : SqlValue{},
                                             r.bits ? finiteOrNull(*r.bits) : SqlValue{}});
        for (size_t i = 0; i < m.messages.size(); ++i)
            messages.insert(messages.end(), {id, static_cast<int64_t>(i), m.messages[i]});
        insertRows(db, "labels (measurement_id, key, value)", 3, labels);
        insertRows(db, "figures (measurement_id, name, value, interval_low, interval_high)", 5, figures);
        insertRows(
            db,
            "readings (measurement_id, edge, position, delay_ps, ber, kind, verdict, seconds, errors, bits)",
            10, readings);
        insertRows(db, "messages (measurement_id, position, text)", 3, messages);
        db.commit();
        return id;
    } catch (...) {
        db.rollback();
        throw;
    }
}

void SqlResultStore::checkWritable() {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    db.begin();
    try {
        // What an add does, on no rows: the database still checks the right to do it.
        for (const char* table : {"measurements", "logs", "labels", "figures", "readings", "messages"}) {
            db.query(std::string("INSERT INTO ") + table + " SELECT * FROM " + table + " WHERE 1 = 0");
            db.query(std::string("DELETE FROM ") + table + " WHERE 1 = 0");
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    db.rollback();
}

bool SqlResultStore::holdsEntry(const std::string& planHash, int entry, int repeat) {
    SqlOperation bound(*m_connection);
    if (m_version == 0)
        return false;
    const std::vector<SqlRow> rows =
        m_connection->query("SELECT count(*) FROM measurements WHERE plan_hash = $1 AND entry = $2 AND "
                            "repeat_number = $3 AND status = 'done'",
                            {planHash, int64_t{entry}, int64_t{repeat}});
    return !rows.empty() && integer(rows[0][0]) > 0;
}

std::vector<StoredMeasurement> SqlResultStore::list(const StoreFilter& filter) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    std::vector<SqlValue> params;
    const std::string where = filterCondition(filter, params);
    std::vector<StoredMeasurement> measurements;
    if (m_version == 0)
        return measurements;
    std::map<int64_t, size_t> byId;
    for (const SqlRow& row :
         db.query(std::string("SELECT ") + measurementColumns() + " FROM measurements m WHERE " + where +
                      " ORDER BY m.started_at, m.id",
                  params)) {
        measurements.push_back(measurementFromRow(row));
        byId[measurements.back().id] = measurements.size() - 1;
    }
    if (measurements.empty())
        return measurements;
    // The labels, figures and messages of every measurement listed, each in one query.
    const std::string chosen = " IN (SELECT m.id FROM measurements m WHERE " + where + ")";
    for (const SqlRow& row :
         db.query("SELECT measurement_id, key, value FROM labels WHERE measurement_id" + chosen, params))
        if (auto at = byId.find(integer(row[0])); at != byId.end())
            measurements[at->second].labels[text(row[1])] = text(row[2]);
    for (const SqlRow& row : db.query("SELECT measurement_id, name, value, interval_low, interval_high FROM "
                                      "figures WHERE measurement_id" +
                                          chosen,
                                      params)) {
        auto at = byId.find(integer(row[0]));
        if (at == byId.end())
            continue;
        StoredMeasurement& m = measurements[at->second];
        if (auto value = number(row[2]))
            m.figures[text(row[1])] = *value;
        auto low = number(row[3]), high = number(row[4]);
        if (low && high)
            m.intervals[text(row[1])] = {*low, *high};
    }
    for (const SqlRow& row : db.query("SELECT measurement_id, text FROM messages WHERE measurement_id" +
                                          chosen + " ORDER BY measurement_id, position",
                                      params))
        if (auto at = byId.find(integer(row[0])); at != byId.end())
            measurements[at->second].messages.push_back(text(row[1]));
    return measurements;
}

std::optional<StoredMeasurement> SqlResultStore::find(int64_t id) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    if (m_version == 0)
        return std::nullopt;
    const std::vector<SqlRow> rows =
        db.query(std::string("SELECT ") + measurementColumns() +
                     ", g.log_text, g.report_json FROM measurements m "
                     "LEFT JOIN logs g ON g.measurement_id = m.id WHERE m.id = $1",
                 {id});
    if (rows.empty())
        return std::nullopt;
    StoredMeasurement m = measurementFromRow(rows[0]);
    m.logText = text(rows[0][16]);
    m.reportJson = text(rows[0][17]);
    for (const SqlRow& row : db.query("SELECT key, value FROM labels WHERE measurement_id = $1", {id}))
        m.labels[text(row[0])] = text(row[1]);
    for (const SqlRow& row :
         db.query("SELECT name, value, interval_low, interval_high FROM figures WHERE measurement_id = $1",
                  {id})) {
        if (auto value = number(row[1]))
            m.figures[text(row[0])] = *value;
        auto low = number(row[2]), high = number(row[3]);
        if (low && high)
            m.intervals[text(row[0])] = {*low, *high};
    }
    // A store read as it is may be older than the readings' counts: its readings then have none.
    const std::string counts = m_version >= 5 ? "errors, bits" : "NULL AS errors, NULL AS bits";
    for (const SqlRow& row :
         db.query("SELECT edge, position, delay_ps, ber, kind, verdict, seconds, " + counts +
                      " FROM readings WHERE measurement_id = $1 ORDER BY edge, position",
                  {id})) {
        StoredReading r;
        r.edge = text(row[0]);
        r.index = static_cast<int>(integer(row[1]));
        r.delayPS = number(row[2]).value_or(0.0);
        r.ber = number(row[3]).value_or(0.0);
        r.kind = text(row[4]);
        r.verdict = text(row[5]);
        r.seconds = number(row[6]).value_or(0.0);
        r.errors = number(row[7]);
        r.bits = number(row[8]);
        m.readings.push_back(std::move(r));
    }
    for (const SqlRow& row :
         db.query("SELECT text FROM messages WHERE measurement_id = $1 ORDER BY position", {id}))
        m.messages.push_back(text(row[0]));
    return m;
}
