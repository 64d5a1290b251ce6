#include "db/database.h"

#include <sqlite3.h>

#include <string>

#include "db/sqlite.h"

namespace quorvel {
namespace {

// True when `text` is well-formed UTF-8 without NUL characters.
bool is_clean_utf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0) return false;
    size_t length = 0;
    uint32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                          (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

void Database::Closer::operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }

Database::Database(std::unique_ptr<sqlite3, Closer> connection)
    : connection_(std::move(connection)) {}

Result<Database> open_database(const std::filesystem::path& path) {
  const std::string name = path.string();
  if (!is_clean_utf8(name)) return Failure{"the database path is not valid Unicode"};
  sqlite3* raw = nullptr;
  // The connection is only ever used under the Database lock, so SQLite's own
  // mutex is not needed. URI names stay off: the path comes from the
  // environment and must not be able to carry connection parameters.
  const int code =
      sqlite3_open_v2(name.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<sqlite3, Database::Closer> connection(raw);
  if (code != SQLITE_OK) {
    return Failure{raw != nullptr ? sqlite_error(raw) : std::string(sqlite3_errstr(code))};
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  return Database(std::move(connection));
}

Status set_wal_journal_mode(Database& database) {
  return execute(database.handle(), "PRAGMA journal_mode='WAL'");
}

}  // namespace quorvel
