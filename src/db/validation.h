#pragma once

// The checks every stored section passes before anything is written. Each
// check is pure, stops at its first failure and yields one fixed English
// text, which the storage commands return unchanged to the page.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/prayers.h"
#include "common/result.h"

namespace quorvel {

using Json = nlohmann::json;

// Ids met so far; the caller's choice of one set decides where ids must be
// unique (one saved records section, or a whole import).
using IdSet = std::unordered_set<std::string>;

inline constexpr int64_t kMaxRecordTime = 8640000000000000;
// The most records the table takes from saves, live and deleted together:
// a save that would add rows past it is refused ("Too many records"), and
// an import holds no more.
inline constexpr size_t kMaxRecords = 20000;
inline constexpr int64_t kMaxDeferralTime = kLatestInstant;

// The compact JSON text of a value (no spaces, object keys in byte order).
// Never throws: text that is not valid UTF-8 is written with replacements.
std::string compact_json(const Json& value);
// `compact_json(value).size()`, without building the text.
size_t compact_json_size(const Json& value);

// A JSON integer: a number written without fraction or exponent, within the
// signed 64-bit range.
std::optional<int64_t> json_integer(const Json& value);
bool is_json_integer(const Json& value);

// The object's value under `key`, or nullptr when the value is not an object
// or has no such key.
const Json* find_field(const Json& object, std::string_view key);

// "Invalid object" when `value` is not an object; "Invalid fields" when a
// required name is missing or a key is in neither list.
Status check_keys(const Json& value, std::initializer_list<std::string_view> required,
                  std::initializer_list<std::string_view> optional = {});

// A JSON string of at most `limit` UTF-16 code units holding no character
// below U+0020; empty only when `empty_allowed`. A missing value fails.
bool check_text(const Json* value, size_t limit, bool empty_allowed);
bool text_in_list(const Json* value, std::span<const std::string_view> list);
inline bool text_in_list(const Json* value, std::initializer_list<std::string_view> list) {
  return text_in_list(value, std::span<const std::string_view>(list.begin(), list.size()));
}

// "YYYY-MM-DD" naming a real day of the proleptic Gregorian calendar.
bool is_valid_date(std::string_view text);
// A UUID of version 7 in text form (hex digits of either case).
bool is_uuid_v7(std::string_view text);

Status validate_metadata(const Json& entry, IdSet& seen);
Status validate_place(const Json& value);
// Every record of the section, whatever their number: how many a section may
// hold depends on what is stored already (see `save_section`).
Status validate_records(const Json& value, IdSet& seen);
Status validate_settings(const Json& value);

bool focus_prayers_invalid(const Json& array);
bool adjustment_out_of_range(const Json& adjustments);
bool is_status_excused(const Json& status);
bool has_excused_record(const Json& records);

}  // namespace quorvel
