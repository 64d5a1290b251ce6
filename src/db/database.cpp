#include "db/database.h"

#include <sqlite3.h>

#include <string>

#include "common/utf8.h"
#include "db/sqlite.h"

namespace quorvel {

void Database::Closer::operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }

Database::Database(std::unique_ptr<sqlite3, Closer> connection)
    : connection_(std::move(connection)) {}

namespace {

Result<Database> open_with_flags(const std::filesystem::path& path, int flags) {
  const std::string name = path.string();
  // SQLite takes the name as a NUL-terminated UTF-8 string.
  if (name.find('\0') != std::string::npos || !is_valid_utf8(name)) {
    return Failure{"the database path is not valid Unicode"};
  }
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  std::unique_ptr<sqlite3, Database::Closer> connection(raw);
  if (code != SQLITE_OK) {
    return Failure{raw != nullptr ? sqlite_error(raw) : std::string(sqlite3_errstr(code))};
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  return Database(std::move(connection));
}

}  // namespace

// The connection is only ever used under the Database lock, so SQLite's own
// mutex is not needed. URI names stay off: the path comes from the
// environment and must not be able to carry connection parameters.
Result<Database> open_database(const std::filesystem::path& path) {
  return open_with_flags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

Result<Database> open_database_read_only(const std::filesystem::path& path) {
  return open_with_flags(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
}

Status set_wal_journal_mode(Database& database) {
  return execute(database.handle(), "PRAGMA journal_mode='WAL'");
}

void keep_write_ahead_log_on_close(Database& database) {
  sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace quorvel
