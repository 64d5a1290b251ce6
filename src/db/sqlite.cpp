/*
 * Turns SQLite C calls into Result and Status values, so that each code other than OK or DONE
 * becomes the connection's error text. A Statement owns one prepared statement; callers bind
 * parameters, step, and reset it to run again. execute_batch walks a text of several statements
 * using the tail pointer that each prepare returns. A Transaction begins deferred and rolls back
 * in its destructor unless commit was called.
 */
#include "db/sqlite.h"

#include <utility>

namespace quorvel {

std::string sqlite_error(sqlite3* connection) {
  // With no connection there is no last error to read, so the generic out-of-memory text is
  // returned instead.
  if (connection == nullptr) return sqlite3_errstr(SQLITE_NOMEM);
  return sqlite3_errmsg(connection);
}

Result<Statement> Statement::prepare(sqlite3* connection, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int code =
      sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code != SQLITE_OK) {
    // A failed prepare may still have set a statement, which is finalized here; finalizing a null
    // one does nothing.
    sqlite3_finalize(statement);
    return Failure{sqlite_error(connection)};
  }
  // SQL that is only whitespace or a comment prepares with SQLITE_OK but yields no statement.
  if (statement == nullptr) return Failure{"empty SQL statement"};
  return Statement(connection, statement);
}

Status Statement::check_bind(int code) {
  if (code == SQLITE_OK) return {};
  return Failure{sqlite_error(connection_)};
}

Status Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the bind. The
  // length is given in bytes, so embedded NULs are kept.
  return check_bind(sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(),
                                        SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_int64(int index, int64_t value) {
  return check_bind(sqlite3_bind_int64(statement_.get(), index, value));
}

Status Statement::bind_double(int index, double value) {
  return check_bind(sqlite3_bind_double(statement_.get(), index, value));
}

Status Statement::bind_null(int index) {
  return check_bind(sqlite3_bind_null(statement_.get(), index));
}

Result<bool> Statement::step() {
  const int code = sqlite3_step(statement_.get());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return Failure{sqlite_error(connection_)};
}

void Statement::reset() {
  // Resetting alone keeps the old bindings. Clearing them makes any parameter left unbound in the
  // next run NULL rather than its previous value.
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

bool Statement::column_is_null(int index) const {
  return sqlite3_column_type(statement_.get(), index) == SQLITE_NULL;
}

int64_t Statement::column_int64(int index) const {
  return sqlite3_column_int64(statement_.get(), index);
}

double Statement::column_double(int index) const {
  return sqlite3_column_double(statement_.get(), index);
}

std::string Statement::column_text(int index) const {
  const auto* text = sqlite3_column_text(statement_.get(), index);
  // A NULL column reads as an empty string, the same as empty text; column_is_null tells the two
  // apart.
  if (text == nullptr) return {};
  const int size = sqlite3_column_bytes(statement_.get(), index);
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

Status execute_batch(sqlite3* connection, std::string_view sql) {
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int code =
        sqlite3_prepare_v2(connection, rest, static_cast<int>(end - rest), &raw, &tail);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    if (code != SQLITE_OK) return Failure{sqlite_error(connection)};
    // A tail that does not move forward means nothing more can be parsed, which ends the loop.
    if (tail == nullptr || tail <= rest) break;
    rest = tail;
    if (!statement) continue;  // only whitespace or a comment was left
    const int stepped = sqlite3_step(statement.get());
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) return Failure{sqlite_error(connection)};
  }
  return {};
}

Result<Transaction> Transaction::begin(sqlite3* connection) {
  // DEFERRED takes no lock until the first read or write inside the transaction.
  if (auto status = execute(connection, "BEGIN DEFERRED"); !status) return Failure{status.error()};
  return Transaction(connection);
}

Transaction::~Transaction() {
  if (open_) {
    sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

Status Transaction::commit() {
  // Cleared first so the destructor never sends a second ROLLBACK; a failed COMMIT is rolled back
  // here instead.
  open_ = false;
  if (auto status = execute(connection_, "COMMIT"); !status) {
    // A failed COMMIT may leave the transaction open; end it so the
    // connection is usable again and nothing half-written survives.
    if (sqlite3_get_autocommit(connection_) == 0) {
      sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return status;
  }
  return {};
}

}  // namespace quorvel
