#include "db/database.h"

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/utf8.h"
#include "db/sqlite.h"

namespace quorvel {

void Database::Closer::operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }

Database::Database(std::unique_ptr<sqlite3, Closer> connection)
    : connection_(std::move(connection)) {}

namespace {

constexpr std::chrono::milliseconds kBusyTimeout{5000};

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
  sqlite3_busy_timeout(raw, static_cast<int>(kBusyTimeout.count()));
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

// Two processes that open a new file at once may both ask for the mode. The
// statement holds a read lock when it asks for the write lock, so SQLite
// answers "busy" at once rather than waiting on the busy timeout (waiting
// could deadlock the two): the wait is done here, within the same time.
Status set_wal_journal_mode(Database& database) {
  sqlite3* connection = database.handle();
  const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;
  for (;;) {
    auto statement = Statement::prepare(connection, "PRAGMA journal_mode='WAL'");
    if (!statement) return Failure{statement.error()};
    auto stepped = statement->step();
    if (stepped) return {};
    const bool busy = (sqlite3_extended_errcode(connection) & 0xff) == SQLITE_BUSY;
    if (!busy || std::chrono::steady_clock::now() >= deadline) return Failure{stepped.error()};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void keep_write_ahead_log_on_close(Database& database) {
  sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace quorvel
