#include "db/schema.h"

#include <array>
#include <string_view>

#include "db/sqlite.h"

namespace quorvel {
namespace {

// Each step runs in a transaction of its own (see `run_in_write_transaction`).
constexpr std::string_view kEnsureMeta = R"(
        CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY,value TEXT NOT NULL);
        INSERT OR IGNORE INTO meta VALUES('schema_version','0');)";

constexpr std::string_view kMigration1 = R"(
        CREATE TABLE settings(key TEXT PRIMARY KEY,json TEXT NOT NULL,id TEXT NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER);
        CREATE TABLE location(name TEXT NOT NULL,country TEXT NOT NULL,lat REAL NOT NULL,lon REAL NOT NULL,tz TEXT NOT NULL,source TEXT NOT NULL,json TEXT NOT NULL,id TEXT PRIMARY KEY,updated_at INTEGER NOT NULL,deleted_at INTEGER);
        CREATE TABLE prayer_log(date TEXT NOT NULL,prayer TEXT NOT NULL,status TEXT NOT NULL,marked_at INTEGER NOT NULL,edited_at INTEGER NOT NULL,id TEXT PRIMARY KEY,updated_at INTEGER NOT NULL,deleted_at INTEGER,UNIQUE(date,prayer));
        CREATE TABLE day_state(date TEXT UNIQUE NOT NULL,excused_reason TEXT,travel INTEGER NOT NULL DEFAULT 0,fast TEXT,id TEXT PRIMARY KEY,updated_at INTEGER NOT NULL,deleted_at INTEGER);
        CREATE TABLE qada(kind TEXT NOT NULL,amount INTEGER NOT NULL,created_at INTEGER NOT NULL,id TEXT PRIMARY KEY,updated_at INTEGER NOT NULL,deleted_at INTEGER);
        CREATE TABLE schedule_cache(date TEXT NOT NULL,prayer TEXT NOT NULL,at_utc INTEGER NOT NULL,settings_hash TEXT NOT NULL,PRIMARY KEY(date,prayer));
        UPDATE meta SET value='1' WHERE key='schema_version';)";

// Copies the legacy day states and make-up entries into JSON documents whose
// keys follow the record order of the tracking section.
constexpr std::string_view kMigration2 = R"(
        CREATE TABLE tracking_day(id TEXT PRIMARY KEY,date TEXT UNIQUE NOT NULL,json TEXT NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER);
        CREATE TABLE tracking_qada(id TEXT PRIMARY KEY,json TEXT NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER);
        CREATE TABLE tracking_preferences(key TEXT PRIMARY KEY,json TEXT NOT NULL,id TEXT NOT NULL,updated_at INTEGER NOT NULL,deleted_at INTEGER);
        CREATE TABLE fired_reminder(key TEXT PRIMARY KEY);
        INSERT INTO tracking_day SELECT id,date,json_object('id',id,'date',date,'break',json(CASE WHEN excused_reason IS NOT NULL AND excused_reason<>'illness' THEN 'true' ELSE 'false' END),'travel',json(CASE WHEN travel<>0 THEN 'true' ELSE 'false' END),'illness',json(CASE WHEN excused_reason='illness' THEN 'true' ELSE 'false' END),'fast',fast,'taraweeh',json('false'),'updatedAt',updated_at,'deletedAt',deleted_at),updated_at,deleted_at FROM day_state;
        INSERT INTO tracking_qada SELECT id,json_object('id',id,'prayer',kind,'amount',amount,'updatedAt',updated_at,'deletedAt',deleted_at),updated_at,deleted_at FROM qada;
        UPDATE meta SET value='2' WHERE key='schema_version';)";

// The retired status "excused" becomes a deleted "missed" record.
constexpr std::string_view kMigration3 = R"(
        UPDATE prayer_log SET status='missed',deleted_at=COALESCE(deleted_at,updated_at) WHERE status='excused';
        UPDATE meta SET value='3' WHERE key='schema_version';)";

constexpr std::array<std::string_view, 3> kMigrations = {kMigration1, kMigration2, kMigration3};

// Runs `work` in a transaction that holds the write lock from its start.
// Launches at once on one file each wait here (the busy time-out) for their
// turn; a deferred one that read first could not take the lock later and
// would fail at once with "database is locked". On failure the transaction
// is rolled back, so nothing of it stays and the connection is usable again.
template <typename Work>
Status run_in_write_transaction(sqlite3* connection, Work work) {
  if (auto begun = execute(connection, "BEGIN IMMEDIATE"); !begun) return begun;
  Status status = work();
  if (status) status = execute(connection, "COMMIT");
  if (!status && sqlite3_get_autocommit(connection) == 0) {
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return status;
}

constexpr std::string_view kReadVersion =
    "SELECT CAST(value AS INTEGER) FROM meta WHERE key='schema_version'";

// The stored version, or nothing when `meta` holds none.
Result<std::optional<int64_t>> read_version_row(sqlite3* connection) {
  std::optional<int64_t> version;
  QUORVEL_TRY(query(connection, kReadVersion, [&](int64_t stored) { version = stored; }));
  return version;
}

Result<int64_t> read_version(sqlite3* connection) {
  auto version = read_version_row(connection);
  if (!version) return Failure{version.error()};
  if (!*version) return Failure{"the schema version is missing"};
  return **version;
}

}  // namespace

bool is_unknown_schema_version(int64_t version) { return version < 0 || version > kSchemaVersion; }

Result<std::optional<int64_t>> read_stored_schema_version(Database& database) {
  sqlite3* connection = database.handle();
  int64_t meta_tables = 0;
  QUORVEL_TRY(query(connection,
                    "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta'",
                    [&](int64_t count) { meta_tables = count; }));
  if (meta_tables == 0) return std::optional<int64_t>();
  return read_version_row(connection);
}

Status migrate_schema(Database& database) {
  sqlite3* connection = database.handle();
  if (auto status = run_in_write_transaction(
          connection, [&] { return execute_batch(connection, kEnsureMeta); });
      !status) {
    return status;
  }
  // The version is read again inside each step's transaction: another launch
  // on the same file may have run the step meanwhile. Each step raises it by
  // one, so the steps plus a last look are enough.
  bool done = false;
  for (size_t round = 0; round <= kMigrations.size() && !done; ++round) {
    auto status = run_in_write_transaction(connection, [&]() -> Status {
      auto version = read_version(connection);
      if (!version) return Failure{version.error()};
      if (is_unknown_schema_version(*version)) return Failure{kNewerSchemaError};
      if (*version >= static_cast<int64_t>(kMigrations.size())) {
        done = true;
        return {};
      }
      return execute_batch(connection, kMigrations[static_cast<size_t>(*version)]);
    });
    if (!status) return status;
  }
  if (!done) return Failure{"the schema version did not advance"};
  return {};
}

}  // namespace quorvel
