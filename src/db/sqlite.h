#pragma once

// Small RAII helpers over the SQLite C API, shared by the storage code.
// Errors become SQLite's own English texts here; nothing throws.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace quorvel {

// SQLite's text for the connection's last error.
std::string sqlite_error(sqlite3* connection);

// One prepared statement. Parameters are numbered from 1.
class Statement {
 public:
  static Result<Statement> prepare(sqlite3* connection, std::string_view sql);

  Status bind_text(int index, std::string_view text);
  Status bind_int64(int index, int64_t value);
  Status bind_double(int index, double value);
  Status bind_null(int index);
  Status bind_optional_int64(int index, std::optional<int64_t> value);

  // Steps once: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Makes the statement ready to run again with new parameters.
  void reset();

  bool column_is_null(int index) const;
  int64_t column_int64(int index) const;
  std::string column_text(int index) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  Statement(sqlite3* connection, sqlite3_stmt* statement)
      : connection_(connection), statement_(statement) {}
  Status check_bind(int code);

  sqlite3* connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// Prepares and steps one statement (its rows, if any, are ignored).
Status execute(sqlite3* connection, std::string_view sql);

// Runs a text of several statements one after the other, each prepared and
// stepped once; the first error ends the batch and is returned.
Status execute_batch(sqlite3* connection, std::string_view sql);

// An open "BEGIN DEFERRED" transaction that is rolled back unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(sqlite3* connection);
  Transaction(Transaction&& other) noexcept
      : connection_(other.connection_), open_(std::exchange(other.open_, false)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status commit();

 private:
  explicit Transaction(sqlite3* connection) : connection_(connection), open_(true) {}
  sqlite3* connection_;
  bool open_;
};

}  // namespace quorvel
