#pragma once

// Small RAII helpers over the SQLite C API, shared by the storage code.
// Errors become SQLite's own English texts here; nothing throws.
//
// Statements take their parameters by type, in the order of ?1, ?2, …:
//
//   execute(connection, "UPDATE t SET a=?1 WHERE id=?2", 5, id);
//   query(connection, "SELECT name,size FROM t", [&](std::string name, int64_t size) {…});

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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

  // Binds one value by its type: a whole number, a double, a text, or
  // nullopt/nullptr (NULL); an optional binds its value or NULL.
  template <typename T>
  Status bind(int index, const T& value);

  // Binds `values` to ?1, ?2, … in order.
  template <typename... Values>
  Status bind_all(const Values&... values);

  // Runs the statement once more with `values` as its parameters; its rows,
  // if any, are ignored. Kept prepared, it serves a loop of writes.
  template <typename... Values>
  Status run(const Values&... values);

  // Steps through the rows, handing each to `on_row` (see `query`).
  template <typename OnRow>
  Status each_row(OnRow&& on_row);

  // Steps once: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Makes the statement ready to run again with new parameters.
  void reset();

  bool column_is_null(int index) const;
  int64_t column_int64(int index) const;
  double column_double(int index) const;
  std::string column_text(int index) const;

  // The column read as `T`: std::string, int64_t, double, or an optional
  // of one of them (empty for NULL).
  template <typename T>
  T column(int index) const;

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

// Prepares `sql`, binds `values` to ?1, ?2, … and steps once (its rows, if
// any, are ignored).
template <typename... Values>
Status execute(sqlite3* connection, std::string_view sql, const Values&... values);

// Prepares `sql`, binds every argument but the last to ?1, ?2, … and hands
// each row to the last one, a callable whose parameters are the row's
// columns from the first, each read as its type (see `Statement::column`).
// It returns nothing or a Status; a failed one ends the query with its error.
template <typename... ValuesAndOnRow>
Status query(sqlite3* connection, std::string_view sql, ValuesAndOnRow&&... values_and_on_row);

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

// ---------------------------------------------------------------------------

namespace sqlite_detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The column types of a row callback: its parameters, without references.
template <typename Callable>
struct RowColumns : RowColumns<decltype(&std::remove_cvref_t<Callable>::operator())> {};
template <typename Class, typename Return, typename... Columns>
struct RowColumns<Return (Class::*)(Columns...) const> {
  using Types = std::tuple<std::remove_cvref_t<Columns>...>;
};
template <typename Class, typename Return, typename... Columns>
struct RowColumns<Return (Class::*)(Columns...)> {
  using Types = std::tuple<std::remove_cvref_t<Columns>...>;
};

}  // namespace sqlite_detail

template <typename T>
Status Statement::bind(int index, const T& value) {
  if constexpr (sqlite_detail::IsOptional<T>::value) {
    return value ? bind(index, *value) : bind_null(index);
  } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t>) {
    return bind_null(index);
  } else if constexpr (std::is_integral_v<T>) {
    return bind_int64(index, static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return bind_double(index, static_cast<double>(value));
  } else {
    static_assert(std::is_convertible_v<const T&, std::string_view>, "not a SQLite value");
    return bind_text(index, std::string_view(value));
  }
}

template <typename... Values>
Status Statement::bind_all(const Values&... values) {
  int index = 0;
  Status status;
  // Left to right; the first failure ends the binding.
  [[maybe_unused]] const auto bind_next = [&](const auto& value) {
    if (status) status = bind(++index, value);
  };
  (bind_next(values), ...);
  return status;
}

template <typename... Values>
Status Statement::run(const Values&... values) {
  reset();
  QUORVEL_TRY(bind_all(values...));
  QUORVEL_TRY(step());
  return {};
}

template <typename T>
T Statement::column(int index) const {
  if constexpr (sqlite_detail::IsOptional<T>::value) {
    if (column_is_null(index)) return std::nullopt;
    return column<typename T::value_type>(index);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return column_text(index);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return column_int64(index);
  } else {
    static_assert(std::is_same_v<T, double>, "not a column type");
    return column_double(index);
  }
}

template <typename OnRow>
Status Statement::each_row(OnRow&& on_row) {
  using Columns = typename sqlite_detail::RowColumns<OnRow>::Types;
  for (;;) {
    auto row = step();
    if (!row) return Failure{row.error()};
    if (!*row) return {};
    auto call = [&]<size_t... I>(std::index_sequence<I...>) {
      return on_row(column<std::tuple_element_t<I, Columns>>(static_cast<int>(I))...);
    };
    using Returned = decltype(call(std::make_index_sequence<std::tuple_size_v<Columns>>{}));
    if constexpr (std::is_void_v<Returned>) {
      call(std::make_index_sequence<std::tuple_size_v<Columns>>{});
    } else {
      QUORVEL_TRY(call(std::make_index_sequence<std::tuple_size_v<Columns>>{}));
    }
  }
}

template <typename... Values>
Status execute(sqlite3* connection, std::string_view sql, const Values&... values) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return Failure{statement.error()};
  QUORVEL_TRY(statement->bind_all(values...));
  QUORVEL_TRY(statement->step());
  return {};
}

template <typename... ValuesAndOnRow>
Status query(sqlite3* connection, std::string_view sql, ValuesAndOnRow&&... values_and_on_row) {
  constexpr size_t kValues = sizeof...(ValuesAndOnRow) - 1;
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return Failure{statement.error()};
  auto all = std::forward_as_tuple(values_and_on_row...);
  const auto bind_values = [&]<size_t... I>(std::index_sequence<I...>) {
    return statement->bind_all(std::get<I>(all)...);
  };
  if (auto bound = bind_values(std::make_index_sequence<kValues>{}); !bound) return bound;
  return statement->each_row(std::get<kValues>(all));
}

}  // namespace quorvel
