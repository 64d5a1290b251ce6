#include "main/arguments.h"

#include <limits>

namespace quorvel {
namespace {

using Json = nlohmann::json;

Result<const Json*> find_argument(const shell::Invocation& call, std::string_view key) {
  if (call.args.is_object()) {
    const auto it = call.args.find(key);
    if (it != call.args.end()) return &*it;
  }
  return Failure{
      argument_error(call.command, key, "missing required key `" + std::string(key) + "`")};
}

Failure wrong_type(const shell::Invocation& call, std::string_view key, std::string_view expected) {
  return Failure{argument_error(call.command, key, "expected " + std::string(expected))};
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

Result<const Json*> read_json_argument(const shell::Invocation& call, std::string_view key) {
  return find_argument(call, key);
}

Result<std::string> read_text_argument(const shell::Invocation& call, std::string_view key) {
  auto value = find_argument(call, key);
  if (!value) return Failure{value.error()};
  if (!(*value)->is_string()) return wrong_type(call, key, "a string");
  return (*value)->get<std::string>();
}

Result<bool> read_bool_argument(const shell::Invocation& call, std::string_view key) {
  auto value = find_argument(call, key);
  if (!value) return Failure{value.error()};
  if (!(*value)->is_boolean()) return wrong_type(call, key, "a boolean");
  return (*value)->get<bool>();
}

Result<double> read_number_argument(const shell::Invocation& call, std::string_view key) {
  auto value = find_argument(call, key);
  if (!value) return Failure{value.error()};
  if (!(*value)->is_number()) return wrong_type(call, key, "a number");
  return (*value)->get<double>();
}

Result<int64_t> read_signed_argument(const shell::Invocation& call, std::string_view key) {
  auto value = find_argument(call, key);
  if (!value) return Failure{value.error()};
  const Json& json = **value;
  // The JSON parser keeps a number with a fraction or an exponent as a
  // float, and an integer beyond 2^64 - 1 too: neither is an integer here.
  if (json.is_number_unsigned()) {
    const auto number = json.get<uint64_t>();
    if (number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return static_cast<int64_t>(number);
    }
  } else if (json.is_number_integer()) {
    return json.get<int64_t>();
  }
  return wrong_type(call, key, "a signed 64-bit integer");
}

Result<uint64_t> read_unsigned_argument(const shell::Invocation& call, std::string_view key) {
  auto value = find_argument(call, key);
  if (!value) return Failure{value.error()};
  const Json& json = **value;
  if (json.is_number_unsigned()) return json.get<uint64_t>();
  // A value built in code rather than parsed may hold a non-negative integer
  // in the signed representation.
  if (json.is_number_integer() && json.get<int64_t>() >= 0) {
    return static_cast<uint64_t>(json.get<int64_t>());
  }
  return wrong_type(call, key, "an unsigned 64-bit integer");
}

}  // namespace quorvel
