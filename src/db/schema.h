#pragma once

// The tables of the store and the steps that bring an older file up to the
// current schema.

#include <cstdint>
#include <optional>

#include "common/result.h"
#include "db/database.h"

namespace quorvel {

inline constexpr int64_t kSchemaVersion = 3;

inline constexpr char kNewerSchemaError[] = "Your data was saved by a newer version of Quorvel.";

// Brings the database to version 3: makes sure the `meta` table and its
// `schema_version` row exist, then runs each missing migration in its own
// transaction. A failing migration is rolled back and ends the run with
// SQLite's text; a version above 3 or below 0 fails with "Your data was saved
// by a newer version of Quorvel." and changes nothing. Called once at start,
// before any other use of the connection.
Status migrate_schema(Database& database);

// The stored schema version, read without writing anything: empty for a file
// that has no version record yet (a new one). SQLite's text on failure, such
// as for a file that is not a database.
Result<std::optional<int64_t>> read_stored_schema_version(Database& database);

// True for a version this program cannot open: above 3 or below 0.
bool is_unknown_schema_version(int64_t version);

}  // namespace quorvel
