#pragma once

// The program's one SQLite connection.
//
// A `Database` owns its connection and closes it when destroyed; it can be
// moved but not copied. It is not thread-safe: the program keeps it behind
// `Guarded<Database>` and uses it only while holding that lock.

#include <filesystem>
#include <memory>

#include "common/result.h"

struct sqlite3;

namespace quorvel {

class Database {
 public:
  struct Closer {
    void operator()(sqlite3* connection) const;
  };

  explicit Database(std::unique_ptr<sqlite3, Closer> connection);
  Database(Database&&) noexcept = default;
  Database& operator=(Database&&) noexcept = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() = default;

  // The raw handle, for the statements of this module (and for tests).
  sqlite3* handle() const { return connection_.get(); }

 private:
  std::unique_ptr<sqlite3, Closer> connection_;
};

// Opens (creating if missing) the database file for reading and writing, with
// extended result codes and a busy timeout of 5000 ms. The name is taken
// literally (no "file:" URI parameters). A path that is not valid UTF-8 or
// holds a NUL fails. On failure yields SQLite's error text.
Result<Database> open_database(const std::filesystem::path& path);

// Opens an existing database file for reading only (a backup copy, to see
// whether it can be read); never creates or changes it. SQLite's text on
// failure.
Result<Database> open_database_read_only(const std::filesystem::path& path);

// Runs "PRAGMA journal_mode='WAL'"; the mode reported back is ignored, only
// an error of the statement counts (SQLite's text). A "busy" answer is asked
// again for up to the busy timeout.
Status set_wal_journal_mode(Database& database);

// Closing the connection no longer folds the write-ahead log into the file,
// so a file another version left keeps its log as it was.
void keep_write_ahead_log_on_close(Database& database);

}  // namespace quorvel
