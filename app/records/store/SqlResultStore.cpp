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

// NULL, a number or any other non-text value reads as an empty string. A column that an older
// schema lacks, selected as '' or NULL, therefore reads as empty.
std::string text(const SqlValue& value) {
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

// Anything that is not an integer, NULL included, reads as 0. A NULL campaign_id thus gives
// campaignId 0, the value for a run that is not queued.
int64_t integer(const SqlValue& value) {
    return std::holds_alternative<int64_t>(value) ? std::get<int64_t>(value) : 0;
}

// An integer is accepted too, because a database may hand back a whole-number value as an integer.
// Only NULL or text gives none, which callers take as an absent figure or count.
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

// Done is left out of the loop because it is the fallback. Any name that matches none of the
// others, "done", an empty one or an unknown one, reads as a done run.
StoredStatus statusFromName(const std::string& name) {
    for (StoredStatus status : {StoredStatus::Failed, StoredStatus::Abandoned, StoredStatus::Queued,
                                StoredStatus::Running, StoredStatus::Interrupted})
        if (name == storedStatusName(status))
            return status;
    return StoredStatus::Done;
}

// The database's clock, in seconds since 1970: every lease is by it, whichever PC writes it.
std::string nowSql(SqlConnection::Dialect dialect) {
    // Both dialects give fractional seconds as an SQL expression that is spliced into statements.
    // Each lease end is written as this expression plus a length and later compared against it, so
    // all lease checks use the database's own clock. julianday counts days, hence the scaling to
    // seconds. clock_timestamp keeps moving within a PostgreSQL transaction.
    return dialect == SqlConnection::Dialect::SQLite
               ? "((julianday('now') - 2440587.5) * 86400.0)"
               : "CAST(extract(epoch FROM clock_timestamp()) AS DOUBLE PRECISION)";
}

// The database's clock as a time stamp, UTC, ISO 8601 with milliseconds: a run's heartbeat.
std::string nowTextSql(SqlConnection::Dialect dialect) {
    // In SQLite's strftime, %f gives seconds with three decimals. Both branches therefore give the
    // shape startedAt uses, with a trailing Z.
    return dialect == SqlConnection::Dialect::SQLite
               ? "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"
               : "to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
}

// A campaign run's row by its plan ($1), entry ($2) and repeat ($3). The unique index on them leaves out
// the rows of no plan; SQLite uses that partial index only when the query says so itself, and otherwise
// reads every row of the store for each run.
constexpr const char* kPlanRun = "plan_hash = $1 AND plan_hash <> '' AND entry = $2 AND repeat_number = $3";

// The tables that hang off a measurement, each by its measurement_id.
constexpr const char* kPartTables[] = {"logs", "labels", "figures", "readings", "messages"};

// Deletes what hangs off measurement `id`, keeping its row.
void deleteParts(SqlConnection& db, int64_t id) {
    // The measurements row and its id are kept. A row that is reused keeps its attempt counter,
    // which the lease checks depend on.
    for (const char* table : kPartTables)
        db.query(std::string("DELETE FROM ") + table + " WHERE measurement_id = $1", {id});
}

// Reads by position, so each SELECT must put measurementColumns' 20 columns first. Indexes 14 to
// 19 are fit, model, campaign_id, worker, heartbeat_at and seconds_left. Labels, figures,
// readings, messages, log text and report are left empty for the caller to fill.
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
    m.campaignId = integer(row[16]);
    m.worker = text(row[17]);
    m.heartbeatAt = text(row[18]);
    m.secondsLeft = number(row[19]);
    return m;
}

// The columns measurementFromRow reads.
constexpr size_t kMeasurementColumns = 20;

// The condition on measurements `m` a filter sets, with its parameters appended to `params`.
std::string filterCondition(const StoreFilter& filter, std::vector<SqlValue>& params) {
    // An always-true start lets each condition be appended with " AND " without tracking whether
    // it is the first one.
    std::string where = "1 = 1";
    for (const auto& [key, value] : filter.labels) {
        params.emplace_back(key);
        params.emplace_back(value);
        // Parameter numbers follow the size of params after each push. With params empty, one
        // label's key is $1 and its value $2, a second label takes $3 and $4, and since would then
        // be $5. The same params list goes with every query built from this condition.
        const std::string k = std::to_string(params.size() - 1), v = std::to_string(params.size());
        // Through the index on key and value: the measurements with the label, not every measurement.
        where += " AND m.id IN (SELECT l.measurement_id FROM labels l WHERE l.key = $" + k +
                 " AND l.value = $" + v + ")";
    }
    // ISO 8601 UTC stamps in one format sort as text in time order, so >= on started_at text keeps
    // the measurements that started at or after since.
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
    // values must hold whole rows. For example, 250 readings of 10 values each are 2500 values, so
    // 250 rows go out as statements of 100, 100 and 50 rows. An empty list sends no statement.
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
        // Each statement gets only its own slice of the values, starting at row first, which lines
        // up with the placeholders it numbered from $1.
        db.query(sql, std::vector<SqlValue>(begin, begin + static_cast<std::ptrdiff_t>(count * width)));
    }
}

void insertLabels(SqlConnection& db, int64_t id, const std::map<std::string, std::string>& labels) {
    std::vector<SqlValue> rows;
    for (const auto& [key, value] : labels)
        rows.insert(rows.end(), {id, key, value});
    insertRows(db, "labels (measurement_id, key, value)", 3, rows);
}

void insertReadings(SqlConnection& db, int64_t id, const std::vector<StoredReading>& readings) {
    std::vector<SqlValue> rows;
    // Non-finite numbers, and an absent errors or bits, are stored as NULL. The reading's index
    // goes into the position column, which find orders by.
    for (const StoredReading& r : readings)
        rows.insert(rows.end(),
                    {id, r.edge, int64_t{r.index}, finiteOrNull(r.delayPS), finiteOrNull(r.ber), r.kind,
                     r.verdict, finiteOrNull(r.seconds), r.errors ? finiteOrNull(*r.errors) : SqlValue{},
                     r.bits ? finiteOrNull(*r.bits) : SqlValue{}});
    insertRows(
        db, "readings (measurement_id, edge, position, delay_ps, ber, kind, verdict, seconds, errors, bits)",
        10, rows);
}

void insertFigures(SqlConnection& db, int64_t id, const std::map<std::string, double>& values,
                   const std::map<std::string, std::pair<double, double>>& intervals) {
    std::vector<SqlValue> figures;
    // Every figure gets a row. Its interval columns stay NULL unless intervals has an entry under
    // the same name, so an interval without a figure is never stored.
    for (const auto& [name, value] : values) {
        SqlValue low, high;
        if (auto interval = intervals.find(name); interval != intervals.end()) {
            low = finiteOrNull(interval->second.first);
            high = finiteOrNull(interval->second.second);
        }
        figures.insert(figures.end(), {id, name, finiteOrNull(value), low, high});
    }
    insertRows(db, "figures (measurement_id, name, value, interval_low, interval_high)", 5, figures);
}

// Everything of `m` that hangs off its row `id`: log, labels, figures, readings and messages.
void insertParts(SqlConnection& db, int64_t id, const StoredMeasurement& m) {
    // The log text and report sit in a table of their own, one row per measurement. list can then
    // leave them out, and find joins them in.
    db.query("INSERT INTO logs (measurement_id, log_text, report_json) VALUES ($1, $2, $3)",
             {id, m.logText, m.reportJson});
    insertLabels(db, id, m.labels);
    insertFigures(db, id, m.figures, m.intervals);
    std::vector<SqlValue> messages;
    // Each message's place in the vector becomes its position, which find and list order by to
    // give the messages back in the same order.
    for (size_t i = 0; i < m.messages.size(); ++i)
        messages.insert(messages.end(), {id, static_cast<int64_t>(i), m.messages[i]});
    insertReadings(db, id, m.readings);
    insertRows(db, "messages (measurement_id, position, text)", 3, messages);
}

// The row's own columns from `m`, as $2 to $16 of an update whose $1 is the row's id.
const char* const kRowUpdate =
    "plan_hash = $2, entry = $3, repeat_number = $4, status = $5, instrument_identity = $6, "
    "connection_type = $7, address = $8, software_version = $9, host = $10, started_at = $11, ended_at = "
    "$12, "
    "log_path = $13, log_sha256 = $14, fit = $15, model = $16";

// Gives the values for kRowUpdate in order: $1 the id and $2 to $16 the row. status is a separate
// argument so startRun and queueCampaign can write running or queued whatever m holds. Callers
// append their values from $17 on.
std::vector<SqlValue> rowValues(int64_t id, const StoredMeasurement& m, StoredStatus status) {
    return {id,
            m.planHash,
            int64_t{m.entry},
            int64_t{m.repeat},
            std::string(storedStatusName(status)),
            m.instrumentIdentity,
            m.connectionType,
            m.address,
            m.softwareVersion,
            m.host,
            m.startedAt,
            m.endedAt,
            m.logPath,
            m.logSha256,
            m.fit,
            m.model};
}

} // namespace

// These names must match statusFromName and the status literals in the SQL below ('done',
// 'running', 'queued'). The return after the switch covers a value outside the enumerators.
const char* storedStatusName(StoredStatus status) {
    switch (status) {
    case StoredStatus::Done:
        return "done";
    case StoredStatus::Failed:
        return "failed";
    case StoredStatus::Abandoned:
        return "abandoned";
    case StoredStatus::Queued:
        return "queued";
    case StoredStatus::Running:
        return "running";
    case StoredStatus::Interrupted:
        return "interrupted";
    }
    return "done";
}

// The whole constructor runs under one operation's time bound. A read-only store keeps the version
// it finds. A writable one is upgraded first and then taken to be at the present version. The
// query methods read version 0 as a database holding no store and return nothing without touching
// its tables.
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
    // fit exists from version 3 and model from version 4; an older store gets empty constants in
    // their place. This keeps every version at 20 columns, so measurementFromRow's indexes hold.
    std::string columns = std::string(measurementColumnsBeforeFit) +
                          (m_version >= 3 ? ", m.fit" : ", '' AS fit") +
                          (m_version >= 4 ? ", m.model" : ", '' AS model");
    // Before version 6 there is no lease or campaign column, so the status is read as stored and
    // the four campaign columns are constants.
    if (m_version < 6)
        return columns + ", NULL AS campaign_id, '' AS worker, '' AS heartbeat_at, NULL AS seconds_left";
    // A running row whose lease lapsed reads as interrupted: the process measuring it is gone.
    const size_t status = columns.find("m.status");
    // This replaces the single "m.status" (8 characters) that the fixed column list contains. The
    // CASE stays in the same position, so row[4] reads "interrupted" for a running row whose
    // lease_until is already past. That state is only computed when read.
    columns.replace(status, 8,
                    "CASE WHEN m.status = 'running' AND m.lease_until < " + nowSql(m_connection->dialect()) +
                        " THEN 'interrupted' ELSE m.status END");
    return columns + ", m.campaign_id, m.worker, m.heartbeat_at, m.seconds_left";
}

std::string SqlResultStore::description() const {
    return m_connection->description();
}

// The whole add is one operation and one transaction. Any throw rolls back everything done so far
// and rethrows, so a partial add is never committed.
int64_t SqlResultStore::add(const StoredMeasurement& m) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    db.begin();
    try {
        // A campaign run stored as failed or abandoned is measured again on resume: the new row takes the
        // old one's place, in the same transaction.
        if (!m.planHash.empty()) {
            // older selects the ids of this plan entry and repeat that are not done. A done row is
            // left in place.
            const std::string older =
                std::string("(SELECT id FROM measurements WHERE ") + kPlanRun + " AND status <> 'done')";
            const std::vector<SqlValue> run{m.planHash, int64_t{m.entry}, int64_t{m.repeat}};
            // The part tables are cleared before the measurements rows because the older subquery
            // finds its ids through measurements. Deleting those rows first would leave every part
            // delete matching nothing.
            for (const char* table : {"logs", "labels", "figures", "readings", "messages"})
                db.query(std::string("DELETE FROM ") + table + " WHERE measurement_id IN " + older, run);
            db.query("DELETE FROM measurements WHERE id IN " + older, run);
        }
        // RETURNING hands back the new id in the same statement, and the parts need that id.
        const std::vector<SqlRow> inserted = db.query(
            "INSERT INTO measurements (plan_hash, entry, repeat_number, status, instrument_identity, "
            "connection_type, address, software_version, host, started_at, ended_at, log_path, log_sha256, "
            "fit, model) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15) RETURNING "
            "id",
            {m.planHash, int64_t{m.entry}, int64_t{m.repeat}, std::string(storedStatusName(m.status)),
             m.instrumentIdentity, m.connectionType, m.address, m.softwareVersion, m.host, m.startedAt,
             m.endedAt, m.logPath, m.logSha256, m.fit, m.model});
        // Anything but exactly one integer id throws, and the catch below turns that into a
        // rollback.
        if (inserted.size() != 1 || !std::holds_alternative<int64_t>(inserted[0][0]))
            throw StoreError(db.description() + ": the new measurement was given no id");
        const int64_t id = std::get<int64_t>(inserted[0][0]);
        insertParts(db, id, m);
        db.commit();
        return id;
    } catch (...) {
        db.rollback();
        throw;
    }
}

// The transaction is always rolled back, on success too, so the check leaves the store as it was.
// A refusal shows only as the StoreError that query throws.
void SqlResultStore::checkWritable() {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    db.begin();
    try {
        // What an add does, on no rows: the database still checks the right to do it.
        for (const char* table :
             {"measurements", "logs", "labels", "figures", "readings", "messages", "campaigns"}) {
            // INSERT ... SELECT with WHERE 1 = 0 copies no rows, and DELETE with WHERE 1 = 0
            // removes none, but the database still checks the right to do each. Every table that
            // add and queueCampaign write is tried, campaigns included.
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
    // Version 0 gives false without querying tables that may not exist.
    if (m_version == 0)
        return false;
    const std::vector<SqlRow> rows = m_connection->query(
        std::string("SELECT count(*) FROM measurements WHERE ") + kPlanRun + " AND status = 'done'",
        {planHash, int64_t{entry}, int64_t{repeat}});
    // The answer is true only for a count above 0 of rows marked done. Failed, abandoned, queued
    // or running rows of the same entry and repeat do not count.
    return !rows.empty() && integer(rows[0][0]) > 0;
}

std::optional<StoredMeasurement> SqlResultStore::planRun(const std::string& planHash, int entry, int repeat) {
    SqlOperation bound(*m_connection);
    if (m_version == 0)
        return std::nullopt;
    // A done row sorts first and then the lowest id, so when several rows share this plan, entry
    // and repeat, the done one is returned. The lapsed-lease rewrite in measurementColumns applies
    // here too.
    const std::vector<SqlRow> rows = m_connection->query(
        std::string("SELECT ") + measurementColumns() + " FROM measurements m WHERE " + kPlanRun +
            " ORDER BY CASE WHEN m.status = 'done' THEN 0 ELSE 1 END, m.id LIMIT 1",
        {planHash, int64_t{entry}, int64_t{repeat}});
    if (rows.empty())
        return std::nullopt;
    return measurementFromRow(rows[0]);
}

std::vector<StoredMeasurement> SqlResultStore::list(const StoreFilter& filter) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    std::vector<SqlValue> params;
    // The condition and its params are built once. The main query and the three part queries below
    // all reuse the same where and params, so their $ numbers agree.
    const std::string where = filterCondition(filter, params);
    std::vector<StoredMeasurement> measurements;
    if (m_version == 0)
        return measurements;
    // byId maps each listed id to its index in measurements, so part rows can be placed by id. A
    // part row whose id is not in the map is skipped.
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
        // An interval is kept only when both ends are numbers. A NULL end, stored for a non-finite
        // bound, drops the interval but keeps the figure.
        auto low = number(row[3]), high = number(row[4]);
        if (low && high)
            m.intervals[text(row[1])] = {*low, *high};
    }
    // Ordered by measurement and then position, so each measurement's messages come back in the
    // order they were stored.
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
    // The LEFT JOIN keeps a measurement that has no logs row, such as a queued or running one; its
    // log text and report then read as empty. The two joined columns follow the 20 that
    // measurementFromRow reads, at indexes 20 and 21.
    const std::vector<SqlRow> rows =
        db.query(std::string("SELECT ") + measurementColumns() +
                     ", g.log_text, g.report_json FROM measurements m "
                     "LEFT JOIN logs g ON g.measurement_id = m.id WHERE m.id = $1",
                 {id});
    if (rows.empty())
        return std::nullopt;
    StoredMeasurement m = measurementFromRow(rows[0]);
    m.logText = text(rows[0][kMeasurementColumns]);
    m.reportJson = text(rows[0][kMeasurementColumns + 1]);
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
    // Readings come back grouped by edge ("left" sorts before "right") and then by position.
    for (const SqlRow& row :
         db.query("SELECT edge, position, delay_ps, ber, kind, verdict, seconds, " + counts +
                      " FROM readings WHERE measurement_id = $1 ORDER BY edge, position",
                  {id})) {
        StoredReading r;
        r.edge = text(row[0]);
        r.index = static_cast<int>(integer(row[1]));
        // A NULL delay, BER or time reads as 0, while a NULL errors or bits stays none.
        r.delayPS = number(row[2]).value_or(0.0);
        r.ber = number(row[3]).value_or(0.0);
        r.kind = text(row[4]);
        r.verdict = text(row[5]);
        r.seconds = number(row[6]).value_or(0.0);
        r.errors = number(row[7]);
        r.bits = number(row[8]);
        m.readings.push_back(std::move(r));
    }
    // For a running row, these readings are the ones stored so far by renewLease. readingsSoFar is
    // their count.
    m.readingsSoFar = static_cast<int>(m.readings.size());
    for (const SqlRow& row :
         db.query("SELECT text FROM messages WHERE measurement_id = $1 ORDER BY position", {id}))
        m.messages.push_back(text(row[0]));
    return m;
}

// Gives the lease end as SQL: the database's now plus parameter $N in seconds. For example,
// leaseSql(3) gives "<now> + $3".
std::string SqlResultStore::leaseSql(int parameter) const {
    return nowSql(m_connection->dialect()) + " + $" + std::to_string(parameter);
}

RunHold SqlResultStore::startRun(const StoredMeasurement& m, const std::string& worker, double leaseSec) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    db.begin();
    try {
        std::optional<int64_t> id;
        // Only a campaign run, one with a non-empty planHash, looks for an existing row. Any other
        // run always gets a new row.
        if (!m.planHash.empty()) {
            // The plan's run keeps one row: a run measured again takes the place of one that did not end
            // done.
            const std::vector<SqlRow> held =
                db.query("SELECT id, status, CASE WHEN lease_until < " + nowSql(db.dialect()) +
                             " THEN 1 ELSE 0 END FROM measurements WHERE " + kPlanRun,
                         {m.planHash, int64_t{m.entry}, int64_t{m.repeat}});
            // held[0][2] is 1 only when lease_until is already past; a NULL lease gives 0. A done
            // row, or a running row with a live lease, refuses the start. Any other row (failed,
            // abandoned, queued, interrupted) is reused and its parts are cleared.
            if (!held.empty()) {
                const std::string status = text(held[0][1]);
                if (status == "done")
                    throw StoreError(db.description() + ": this campaign run is stored already");
                if (status == "running" && integer(held[0][2]) == 0)
                    throw StoreError(db.description() + ": this campaign run is being measured by " +
                                     "another process");
                id = integer(held[0][0]);
                deleteParts(db, *id);
            }
        }
        // The new row starts as running with empty columns. The UPDATE below fills them with the
        // rest of the row, so the insert and the reuse paths end the same way.
        if (!id) {
            const std::vector<SqlRow> inserted = db.query(
                "INSERT INTO measurements (plan_hash, entry, repeat_number, status, instrument_identity, "
                "connection_type, address, software_version, host, started_at, ended_at, log_path, "
                "log_sha256) VALUES ($1, $2, $3, 'running', '', '', '', '', '', '', '', '', '') RETURNING id",
                {m.planHash, int64_t{m.entry}, int64_t{m.repeat}});
            if (inserted.size() != 1 || !std::holds_alternative<int64_t>(inserted[0][0]))
                throw StoreError(db.description() + ": the new measurement was given no id");
            id = std::get<int64_t>(inserted[0][0]);
        }
        // $1 to $16 come from rowValues, $17 is the worker and $18 the lease length. $19, the
        // campaign id, is added only when m has one. attempt rises on every start, so any earlier
        // hold on a reused row stops matching its attempt.
        std::vector<SqlValue> values = rowValues(*id, m, StoredStatus::Running);
        values.insert(values.end(), {worker, leaseSec});
        db.query(std::string("UPDATE measurements SET ") + kRowUpdate + ", worker = $17, lease_until = " +
                     leaseSql(18) + ", heartbeat_at = " + nowTextSql(db.dialect()) +
                     ", seconds_left = NULL, attempt = attempt + 1" +
                     (m.campaignId != 0 ? ", campaign_id = $19" : "") + " WHERE id = $1",
                 m.campaignId != 0 ? (values.push_back(m.campaignId), values) : values);
        // Only labels go in at the start. Readings arrive through renewLease, and the log,
        // figures, messages and full row through finishRun.
        insertLabels(db, *id, m.labels);
        // attempt is read back inside the same transaction, before commit, so it is the value this
        // start wrote.
        const std::vector<SqlRow> attempt = db.query("SELECT attempt FROM measurements WHERE id = $1", {*id});
        db.commit();
        return {*id, attempt.empty() ? 0 : integer(attempt[0][0])};
    } catch (...) {
        db.rollback();
        throw;
    }
}

bool SqlResultStore::renewLease(const RunHold& hold, double leaseSec, std::optional<double> secondsLeft,
                                const std::vector<StoredReading>& readings,
                                const std::map<std::string, double>& figuresSoFar) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    db.begin();
    try {
        // The update matches only if the id, attempt and running status all agree. After another
        // worker retakes the row, its attempt is higher; after an end, its status is no longer
        // running. In both cases RETURNING gives no rows and no lease is renewed.
        const std::vector<SqlRow> held = db.query(
            "UPDATE measurements SET lease_until = " + leaseSql(3) +
                ", heartbeat_at = " + nowTextSql(db.dialect()) +
                ", seconds_left = $4 WHERE id = $1 AND attempt = $2 AND status = 'running' RETURNING id",
            {hold.id, hold.attempt, leaseSec, secondsLeft ? finiteOrNull(*secondsLeft) : SqlValue{}});
        if (held.empty()) {
            // Rolled back to close the transaction begun above; the failed update changed nothing.
            db.rollback();
            return false;
        }
        // Readings are appended, not replaced, because each call passes only the readings measured
        // since the previous renewal.
        insertReadings(db, hold.id, readings);
        // Figures are replaced whole, by a delete and then an insert without intervals. An empty
        // map leaves the last stored figures in place.
        if (!figuresSoFar.empty()) {
            db.query("DELETE FROM figures WHERE measurement_id = $1", {hold.id});
            insertFigures(db, hold.id, figuresSoFar, {});
        }
        db.commit();
        return true;
    } catch (...) {
        db.rollback();
        throw;
    }
}

RunFinish SqlResultStore::finishRun(const RunHold& hold, const StoredMeasurement& m) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    db.begin();
    try {
        // Two workers ending the same run wait for each other here; the first one's result stays.
        const bool server = db.dialect() == SqlConnection::Dialect::PostgreSQL;
        const std::vector<SqlRow> row =
            db.query(std::string("SELECT status, worker, attempt FROM measurements WHERE id = $1") +
                         (server ? " FOR UPDATE" : ""),
                     {hold.id});
        if (row.empty())
            throw StoreError(db.description() + ": measurement " + std::to_string(hold.id) + " is gone");
        // A done row is kept. The caller learns which worker stored it, and nothing is written.
        if (text(row[0][0]) == "done") {
            db.rollback();
            return {false, text(row[0][1])};
        }
        // When the attempt differs, another worker has taken the row since this hold's lease
        // lapsed. A done end still overwrites that row; a failed or abandoned end yields and
        // reports the row's current worker as superseding it.
        if (integer(row[0][2]) != hold.attempt && m.status != StoredStatus::Done) {
            db.rollback();
            return {false, text(row[0][1]), true};
        }
        // The whole run replaces the row's readings so far, its labels and its figures. The row's
        // worker becomes m.worker, and the lease and seconds left are cleared, so the status
        // written decides how the row reads from now on.
        deleteParts(db, hold.id);
        std::vector<SqlValue> values = rowValues(hold.id, m, m.status);
        values.push_back(m.worker);
        db.query(std::string("UPDATE measurements SET ") + kRowUpdate +
                     ", worker = $17, lease_until = NULL, seconds_left = NULL WHERE id = $1",
                 values);
        insertParts(db, hold.id, m);
        db.commit();
        return {true, m.worker};
    } catch (...) {
        db.rollback();
        throw;
    }
}

int64_t SqlResultStore::queueCampaign(const CampaignQueue& c) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    db.begin();
    try {
        // A plan queued again (to resume it) is the same campaign.
        std::vector<SqlRow> inserted =
            db.query("SELECT id FROM campaigns WHERE plan_hash = $1 ORDER BY id LIMIT 1", {c.planHash});
        if (inserted.empty())
            inserted = db.query("INSERT INTO campaigns (plan_hash, plan_path, plan_text, host, queued_at) "
                                "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                                {c.planHash, c.planPath, c.planText, c.host, c.queuedAt});
        if (inserted.size() != 1 || !std::holds_alternative<int64_t>(inserted[0][0]))
            throw StoreError(db.description() + ": the new campaign was given no id");
        const int64_t campaign = std::get<int64_t>(inserted[0][0]);
        // A row a worker takes meanwhile is read as it took it: locked until then, and not queued again.
        const std::string locked = db.dialect() == SqlConnection::Dialect::PostgreSQL ? " FOR UPDATE" : "";
        for (const StoredMeasurement& run : c.runs) {
            const std::vector<SqlRow> held =
                db.query("SELECT id, status, CASE WHEN lease_until < " + nowSql(db.dialect()) +
                             " THEN 1 ELSE 0 END FROM measurements WHERE " + kPlanRun + locked,
                         {c.planHash, int64_t{run.entry}, int64_t{run.repeat}});
            int64_t id = 0;
            if (!held.empty()) {
                const std::string status = text(held[0][1]);
                // Done runs, and runs held under a live lease, are left alone. Any other existing
                // row (failed, abandoned, queued, or running with a lapsed lease) has its parts
                // cleared and is queued again in place.
                if (status == "done" || (status == "running" && integer(held[0][2]) == 0))
                    continue;
                id = integer(held[0][0]);
                deleteParts(db, id);
            } else {
                const std::vector<SqlRow> row = db.query(
                    "INSERT INTO measurements (plan_hash, entry, repeat_number, status, instrument_identity, "
                    "connection_type, address, software_version, host, started_at, ended_at, log_path, "
                    "log_sha256) VALUES ($1, $2, $3, 'queued', '', '', '', '', '', '', '', '', '') RETURNING "
                    "id",
                    {c.planHash, int64_t{run.entry}, int64_t{run.repeat}});
                // A new row starts as queued. The UPDATE below fills in the rest of its columns
                // and its campaign id.
                id = row.empty() ? 0 : integer(row[0][0]);
            }
            // A copy is made so the campaign's planHash applies whatever the run holds. The status
            // written is always queued.
            StoredMeasurement queued = run;
            queued.planHash = c.planHash;
            std::vector<SqlValue> values = rowValues(id, queued, StoredStatus::Queued);
            values.push_back(campaign);
            // The worker, lease, heartbeat and seconds left are reset, so a lapsed taking no
            // longer reads as running, and the campaign id is $17. attempt is left as it is.
            db.query(std::string("UPDATE measurements SET ") + kRowUpdate +
                         ", campaign_id = $17, worker = '', lease_until = NULL, heartbeat_at = '', "
                         "seconds_left = NULL WHERE id = $1",
                     values);
            // The run's labels go in after deleteParts has removed the old ones, so the labels are
            // never doubled.
            insertLabels(db, id, run.labels);
        }
        db.commit();
        return campaign;
    } catch (...) {
        db.rollback();
        throw;
    }
}

namespace {

// The condition on measurements `m` of a run a worker may take: queued, or running with its lease lapsed.
std::string takeableSql(SqlConnection::Dialect dialect) {
    // A non-NULL campaign_id limits this to rows of queued campaigns. A running row counts only
    // once its lease_until is past by the database's clock.
    return "m.campaign_id IS NOT NULL AND (m.status = 'queued' OR (m.status = 'running' AND m.lease_until "
           "< " +
           nowSql(dialect) + "))";
}

} // namespace

std::vector<QueueInstrument> SqlResultStore::queuedInstruments(bool withHeld) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    std::vector<QueueInstrument> instruments;
    if (m_version < 6)
        return instruments;
    // withHeld widens the choice to every queued or running campaign row, whether or not its lease
    // is live.
    const std::string which = withHeld ? "m.campaign_id IS NOT NULL AND m.status IN ('queued', 'running')"
                                       : takeableSql(db.dialect());
    // DISTINCT lists each instrument once. The ordering keeps the list stable from call to call.
    for (const SqlRow& row : db.query("SELECT DISTINCT m.model, m.address FROM measurements m WHERE " +
                                      which + " ORDER BY m.model, m.address"))
        instruments.push_back({text(row[0]), text(row[1])});
    return instruments;
}

std::optional<TakenRun> SqlResultStore::takeQueuedRun(const std::vector<QueueInstrument>& reachable,
                                                      const std::string& worker, double leaseSec) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    // With no reachable instruments, or a store that predates the campaign columns, nothing can be
    // taken and no transaction is begun.
    if (reachable.empty() || m_version < 6)
        return std::nullopt;
    std::vector<SqlValue> params;
    std::string on;
    // Parameters go in pairs: the first instrument uses $1 and $2, the second $3 and $4. The pairs
    // are joined with OR, so a run on any one of them qualifies.
    for (const QueueInstrument& i : reachable) {
        params.insert(params.end(), {i.model, i.address});
        on += std::string(on.empty() ? "" : " OR ") + "(m.model = $" + std::to_string(params.size() - 1) +
              " AND m.address = $" + std::to_string(params.size()) + ")";
    }
    db.begin();
    try {
        // On a server, a row another worker is taking is passed over rather than waited for; SQLite's
        // transaction holds the whole file's write lock already.
        const bool server = db.dialect() == SqlConnection::Dialect::PostgreSQL;
        // Runs are ordered by campaign id, then entry, then repeat, which gives queue order and
        // then plan order. On PostgreSQL, SKIP LOCKED passes over a row that another transaction
        // has locked, so two workers taking at once get different runs.
        const std::vector<SqlRow> rows = db.query(
            "SELECT m.id, m.campaign_id, m.entry, m.repeat_number, m.status FROM measurements m WHERE " +
                takeableSql(db.dialect()) + " AND (" + on +
                ") ORDER BY m.campaign_id, m.entry, m.repeat_number LIMIT 1" +
                (server ? " FOR UPDATE SKIP LOCKED" : ""),
            params);
        if (rows.empty()) {
            db.rollback();
            return std::nullopt;
        }
        TakenRun run;
        run.hold.id = integer(rows[0][0]);
        run.campaignId = integer(rows[0][1]);
        run.entry = static_cast<int>(integer(rows[0][2]));
        run.repeat = static_cast<int>(integer(rows[0][3]));
        // retaken is true when the row was running with a lapsed lease rather than queued.
        run.retaken = text(rows[0][4]) == "running";
        // The readings of a taking whose lease lapsed go: the run is measured again in their place.
        db.query("DELETE FROM readings WHERE measurement_id = $1", {run.hold.id});
        const std::vector<SqlRow> taken =
            db.query("UPDATE measurements SET status = 'running', worker = $2, lease_until = " + leaseSql(3) +
                         ", heartbeat_at = " + nowTextSql(db.dialect()) +
                         ", seconds_left = NULL, attempt = attempt + 1 WHERE id = $1 RETURNING attempt",
                     {run.hold.id, worker, leaseSec});
        run.hold.attempt = taken.empty() ? 0 : integer(taken[0][0]);
        const std::vector<SqlRow> plan =
            db.query("SELECT plan_path, plan_text FROM campaigns WHERE id = $1", {run.campaignId});
        // A missing campaign row throws, and the catch below undoes the taking.
        if (plan.empty())
            throw StoreError(db.description() + ": campaign " + std::to_string(run.campaignId) + " is gone");
        run.planPath = text(plan[0][0]);
        run.planText = text(plan[0][1]);
        db.commit();
        return run;
    } catch (...) {
        db.rollback();
        throw;
    }
}

std::vector<StoredMeasurement> SqlResultStore::campaignRuns(int64_t campaignId) {
    SqlConnection& db = *m_connection;
    SqlOperation bound(db);
    std::vector<StoredMeasurement> runs;
    if (m_version < 6)
        return runs;
    std::map<int64_t, size_t> byId;
    // A correlated count of each row's readings is added after measurementColumns' 20 columns and
    // read at index 20.
    for (const SqlRow& row :
         db.query("SELECT " + measurementColumns() +
                      ", (SELECT count(*) FROM readings r WHERE r.measurement_id = m.id) FROM measurements m "
                      "WHERE m.campaign_id = $1 ORDER BY m.entry, m.repeat_number",
                  {campaignId})) {
        runs.push_back(measurementFromRow(row));
        runs.back().readingsSoFar = static_cast<int>(integer(row[kMeasurementColumns]));
        byId[runs.back().id] = runs.size() - 1;
    }
    // chosen selects the same rows as the main query, so labels and figures are each read in one
    // statement for the whole campaign.
    const std::string chosen = " IN (SELECT m.id FROM measurements m WHERE m.campaign_id = $1)";
    for (const SqlRow& row : db.query(
             "SELECT measurement_id, key, value FROM labels WHERE measurement_id" + chosen, {campaignId}))
        if (auto at = byId.find(integer(row[0])); at != byId.end())
            runs[at->second].labels[text(row[1])] = text(row[2]);
    // Only figure values are read here, not intervals. A NULL value is skipped.
    for (const SqlRow& row : db.query(
             "SELECT measurement_id, name, value FROM figures WHERE measurement_id" + chosen, {campaignId}))
        if (auto at = byId.find(integer(row[0])); at != byId.end())
            if (auto value = number(row[2]))
                runs[at->second].figures[text(row[1])] = *value;
    return runs;
}
