// SPDX-License-Identifier: MIT
// The store's tables, one versioned schema for SQLite and PostgreSQL, and the steps that bring a store of
// any older version to the present one.
#pragma once

#include "SqlConnection.h"

#include <string>
#include <vector>

// The schema this Quindle writes, and reads up to.
constexpr int presentSchemaVersion = 6;

// The statements that bring a store of schema version `version - 1` to `version` (from 1 up to
// presentSchemaVersion), in the dialect's words.
std::vector<std::string> schemaStep(int version, SqlConnection::Dialect dialect);

// Brings the store on `connection` to the present schema in one transaction, creating it when empty; the
// version it found (0 for an empty store). Throws StoreError when the store is newer than this Quindle.
int upgradeSchema(SqlConnection& connection);

// The schema version of the store on `connection`, read without writing anything: 0 for an empty
// database. Throws StoreError when the store is newer than this Quindle or the database holds other tables
// and no store.
int readSchemaVersion(SqlConnection& connection);
