#pragma once

// Typed readers of a command's named arguments. Each reads one key of the
// call's argument object; a missing key or a value of another type yields
// the argument error "invalid args `<key>` for command `<command>`: <why>".
//
// Integers follow the JSON rule of the program: a number written without
// fraction or exponent (5.0 and 5e0 are refused) within the type's range.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/shell.h"

namespace quorvel {

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// The value under `key`, or the "missing required key" argument error. The
// value is the call's own, not a copy (a records section can hold 20,000
// records): it lives as long as the call.
Result<const nlohmann::json*> read_json_argument(const shell::Invocation& call,
                                                 std::string_view key);
Result<std::string> read_text_argument(const shell::Invocation& call, std::string_view key);
Result<bool> read_bool_argument(const shell::Invocation& call, std::string_view key);
Result<double> read_number_argument(const shell::Invocation& call, std::string_view key);
Result<int64_t> read_signed_argument(const shell::Invocation& call, std::string_view key);
Result<uint64_t> read_unsigned_argument(const shell::Invocation& call, std::string_view key);

}  // namespace quorvel
