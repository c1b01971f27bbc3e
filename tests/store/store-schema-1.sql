-- A results store as the first release wrote it (schema 1, SQLite), with one measurement: the upgrade
-- test opens it with the present Quindle. Kept as it was; never edit it to follow the schema.
CREATE TABLE schema_version (version BIGINT NOT NULL);
INSERT INTO schema_version VALUES (1);
CREATE TABLE measurements ( id INTEGER PRIMARY KEY AUTOINCREMENT, plan_hash TEXT NOT NULL, entry BIGINT NOT NULL, repeat_number BIGINT NOT NULL, status TEXT NOT NULL, instrument_identity TEXT NOT NULL, connection_type TEXT NOT NULL, address TEXT NOT NULL, software_version TEXT NOT NULL, host TEXT NOT NULL, started_at TEXT NOT NULL, ended_at TEXT NOT NULL, log_path TEXT NOT NULL, log_sha256 TEXT NOT NULL);
CREATE TABLE logs ( measurement_id BIGINT PRIMARY KEY REFERENCES measurements (id), log_text TEXT NOT NULL, report_json TEXT NOT NULL);
CREATE UNIQUE INDEX measurements_plan_entry ON measurements (plan_hash, entry, repeat_number) WHERE plan_hash <> '';
CREATE TABLE labels ( measurement_id BIGINT NOT NULL REFERENCES measurements (id), key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (measurement_id, key));
CREATE TABLE figures ( measurement_id BIGINT NOT NULL REFERENCES measurements (id), name TEXT NOT NULL, value REAL, interval_low REAL, interval_high REAL, PRIMARY KEY (measurement_id, name));
CREATE TABLE readings ( measurement_id BIGINT NOT NULL REFERENCES measurements (id), edge TEXT NOT NULL, position BIGINT NOT NULL, delay_ps REAL NOT NULL, ber REAL NOT NULL, kind TEXT NOT NULL, verdict TEXT NOT NULL, seconds REAL NOT NULL, PRIMARY KEY (measurement_id, edge, position));
CREATE TABLE messages ( measurement_id BIGINT NOT NULL REFERENCES measurements (id), position BIGINT NOT NULL, text TEXT NOT NULL, PRIMARY KEY (measurement_id, position));
INSERT INTO measurements VALUES (1, 'f00d', 0, 0, 'abandoned', 'QUINDLE,QX318,0,1.0', 'GPIB', '18', '0.1.0', 'bench-2', '2026-11-30T10:00:00.000Z', '2026-11-30T10:01:00.000Z', '/logs/old.txt', '00ff');
INSERT INTO logs VALUES (1, 'old log', '{}');
INSERT INTO labels VALUES (1, 'lane', '3');
INSERT INTO figures VALUES (1, 'totalJitterPS', 31.25, 30.5, 32.0);
INSERT INTO readings VALUES (1, 'left', 0, -10.5, 0.001, 'delta', 'ok', 0.25);
INSERT INTO messages VALUES (1, 0, 'Stopped by the user');
