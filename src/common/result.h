#pragma once

// A value or a short error text. Errors cross module boundaries as values;
// exceptions never do.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quorvel {

// The error side of a Result: one short English text.
struct Failure {
  std::string message;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT: implicit by design
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<Failure>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

// Success or an error text.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.message)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *error_; }

 private:
  std::optional<std::string> error_;
};

using Status = Result<void>;

inline Status ok_status() { return {}; }

}  // namespace quorvel

// The one early return: when `expression` (a Status or any Result) failed,
// returns its error text as a Failure from the enclosing function, which
// itself returns a Status or a Result.
#define QUORVEL_TRY(expression)                                   \
  do {                                                            \
    if (const auto& quorvel_try_ = (expression); !quorvel_try_) { \
      return ::quorvel::Failure{quorvel_try_.error()};            \
    }                                                             \
  } while (false)
