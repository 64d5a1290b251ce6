#include "db/validation.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <streambuf>

#include "common/shared_lists.h"

namespace quorvel {
namespace {

constexpr std::array<std::string_view, 8> kOptionalBooleans = {
    "automaticUpdates", "breakEnabled",   "pauseOnBreak",     "travelHints",
    "qadaEnabled",      "jumuahReminder", "preIftarReminder", "taraweehEnabled"};

constexpr std::array<std::string_view, 3> kThemes = {"system", "light", "dark"};
constexpr std::array<std::string_view, 3> kRamadanModes = {"auto", "on", "off"};

bool contains(std::span<const std::string_view> list, std::string_view text) {
  for (const auto& item : list) {
    if (item == text) return true;
  }
  return false;
}

bool integer_in(const Json* value, int64_t low, int64_t high) {
  if (value == nullptr) return false;
  const auto number = json_integer(*value);
  return number && *number >= low && *number <= high;
}

// A present optional key must hold an integer in range.
bool optional_integer_bad(const Json& object, std::string_view key, int64_t low, int64_t high) {
  const Json* value = find_field(object, key);
  return value != nullptr && !integer_in(value, low, high);
}

bool optional_text_bad(const Json& object, std::string_view key,
                       std::span<const std::string_view> list) {
  const Json* value = find_field(object, key);
  return value != nullptr && !text_in_list(value, list);
}

// "system" or one of the languages.
bool optional_locale_bad(const Json& object) {
  const Json* value = find_field(object, "locale");
  if (value == nullptr) return false;
  if (!value->is_string()) return true;
  const auto& code = value->get_ref<const std::string&>();
  return code != "system" && !contains(kLanguageCodes, code);
}

bool is_boolean(const Json* value) { return value != nullptr && value->is_boolean(); }

bool number_within(const Json* value, double low, double high) {
  if (value == nullptr || !value->is_number()) return false;
  const double number = value->get<double>();
  return std::isfinite(number) && number >= low && number <= high;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

size_t compact_json_size(const Json& value) {
  // Counts what the library's compact writer puts out; a whole records
  // section is megabytes of text that would only be measured and dropped.
  struct Counter : std::streambuf {
    size_t bytes = 0;
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) ++bytes;
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize count) override {
      bytes += static_cast<size_t>(count);
      return count;
    }
  } counter;
  std::ostream out(&counter);
  try {
    out << value;  // compact, text as it is
  } catch (const Json::exception&) {
    // Text that is not UTF-8 is written with replacements.
    return compact_json(value).size();
  }
  return counter.bytes;
}

std::optional<int64_t> json_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

bool is_json_integer(const Json& value) { return json_integer(value).has_value(); }

const Json* find_field(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Status check_keys(const Json& value, std::initializer_list<std::string_view> required,
                  std::initializer_list<std::string_view> optional) {
  if (!value.is_object()) return Failure{"Invalid object"};
  for (const auto& name : required) {
    if (!value.contains(name)) return Failure{"Invalid fields"};
  }
  for (const auto& item : value.items()) {
    // A named copy, not a structured binding: clang 14 (the fuzz build)
    // cannot capture those.
    const std::string& key = item.key();
    const auto in = [&](std::initializer_list<std::string_view> names) {
      return contains(std::span<const std::string_view>(names.begin(), names.size()), key);
    };
    if (!in(required) && !in(optional)) return Failure{"Invalid fields"};
  }
  return {};
}

bool check_text(const Json* value, size_t limit, bool empty_allowed) {
  if (value == nullptr || !value->is_string()) return false;
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty()) return empty_allowed;
  size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return false;
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  return units <= limit;
}

bool text_in_list(const Json* value, std::span<const std::string_view> list) {
  return value != nullptr && value->is_string() &&
         contains(list, value->get_ref<const std::string&>());
}

bool is_valid_date(std::string_view text) {
  if (text.size() != 10) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : !is_digit(text[i])) return false;
  }
  auto number = [&](size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const std::chrono::year_month_day day{std::chrono::year{number(0, 4)},
                                        std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                        std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  return day.ok();
}

bool is_uuid_v7(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  const char variant = text[19];
  return text[14] == '7' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b' ||
                             variant == 'A' || variant == 'B');
}

Status validate_metadata(const Json& entry, IdSet& seen) {
  const Json* id = find_field(entry, "id");
  if (id == nullptr || !id->is_string()) return Failure{"Invalid id"};
  const Json* updated = find_field(entry, "updatedAt");
  const auto updated_at = updated ? json_integer(*updated) : std::nullopt;
  if (!updated_at) return Failure{"Invalid timestamp"};
  const Json* deleted = find_field(entry, "deletedAt");
  std::optional<int64_t> deleted_at;
  if (deleted != nullptr && !deleted->is_null()) {
    deleted_at = json_integer(*deleted);
    if (!deleted_at) return Failure{"Invalid tombstone"};
  }
  const auto& id_text = id->get_ref<const std::string&>();
  const bool valid = is_uuid_v7(id_text) && *updated_at >= 0 && *updated_at <= kMaxRecordTime &&
                     (!deleted_at || (*deleted_at >= 0 && *deleted_at <= *updated_at)) &&
                     !seen.contains(id_text);
  if (!valid) return Failure{"Invalid metadata"};
  seen.insert(id_text);
  return {};
}

Status validate_place(const Json& value) {
  if (value.is_null()) return {};
  if (auto status = check_keys(value, {"id", "name", "detail", "countryCode", "latitude",
                                       "longitude", "timezone", "method"});
      !status) {
    return status;
  }
  const Json* country = find_field(value, "countryCode");
  const bool country_ok =
      country->is_string() && country->get_ref<const std::string&>().size() == 2 && [&] {
        for (const char c : country->get_ref<const std::string&>()) {
          if (c < 'A' || c > 'Z') return false;
        }
        return true;
      }();
  const bool valid = integer_in(find_field(value, "id"), 0, 9007199254740991) &&
                     check_text(find_field(value, "name"), 200, false) &&
                     check_text(find_field(value, "detail"), 200, true) && country_ok &&
                     number_within(find_field(value, "latitude"), -90, 90) &&
                     number_within(find_field(value, "longitude"), -180, 180) &&
                     text_in_list(find_field(value, "method"), kMethodKeys) &&
                     check_text(find_field(value, "timezone"), 100, false);
  if (!valid) return Failure{"Invalid place"};
  return {};
}

Status validate_records(const Json& value, IdSet& seen) {
  if (!value.is_object()) return Failure{"Invalid records"};
  for (const auto& [key, record] : value.items()) {
    if (auto status =
            check_keys(record, {"id", "date", "prayer", "status", "updatedAt", "deletedAt"});
        !status) {
      return status;
    }
    if (auto status = validate_metadata(record, seen); !status) return status;
    const Json& date = record["date"];
    const Json& prayer = record["prayer"];
    if (!date.is_string()) return Failure{"Invalid date"};
    if (!prayer.is_string()) return Failure{"Invalid prayer"};
    const auto& date_text = date.get_ref<const std::string&>();
    const auto& prayer_text = prayer.get_ref<const std::string&>();
    const bool valid = is_valid_date(date_text) && is_prayer_name(prayer_text) &&
                       key == date_text + ":" + prayer_text &&
                       text_in_list(&record["status"], {"on_time", "late", "missed", "excused"});
    if (!valid) return Failure{"Invalid record"};
  }
  return {};
}

Status validate_settings(const Json& value) {
  if (auto status = check_keys(
          value, {"calculation", "method", "preReminder", "sound", "closingWarning", "autostart"},
          {"automaticUpdates", "breakEnabled", "pauseOnBreak", "travelHints", "qadaEnabled",
           "jumuahReminder", "preIftarReminder", "taraweehEnabled", "focusPrayers", "jumuahMinutes",
           "preIftarMinutes", "ramadan", "hijriOffset", "hijriAdjustment", "locale", "theme",
           "catchUpDeferredUntil"});
      !status) {
    return status;
  }
  bool settings_bad = !is_boolean(find_field(value, "sound")) ||
                      !is_boolean(find_field(value, "closingWarning")) ||
                      !is_boolean(find_field(value, "autostart"));
  for (const auto& key : kOptionalBooleans) {
    const Json* flag = find_field(value, key);
    if (flag != nullptr && !flag->is_boolean()) settings_bad = true;
  }
  const Json* method = find_field(value, "method");
  if (!method->is_null() && !text_in_list(method, kMethodKeys)) settings_bad = true;
  const Json* pre_reminder = find_field(value, "preReminder");
  const auto minutes = json_integer(*pre_reminder);
  if (!minutes ||
      (*minutes != 0 && *minutes != 5 && *minutes != 10 && *minutes != 15 && *minutes != 20)) {
    settings_bad = true;
  }
  if (settings_bad) return Failure{"Invalid settings"};

  if (optional_locale_bad(value) || optional_text_bad(value, "theme", kThemes) ||
      optional_integer_bad(value, "catchUpDeferredUntil", 0, kMaxDeferralTime)) {
    return Failure{"Invalid display or catch-up settings"};
  }
  if (optional_integer_bad(value, "jumuahMinutes", 1, 120) ||
      optional_integer_bad(value, "preIftarMinutes", 1, 120)) {
    return Failure{"Invalid reminder minutes"};
  }
  if (optional_integer_bad(value, "hijriAdjustment", -1, 1) ||
      optional_integer_bad(value, "hijriOffset", -2, 2) ||
      optional_text_bad(value, "ramadan", kRamadanModes)) {
    return Failure{"Invalid calendar settings"};
  }
  if (const Json* focus = find_field(value, "focusPrayers");
      focus != nullptr &&
      (!focus->is_array() || focus->size() > 2 || focus_prayers_invalid(*focus))) {
    return Failure{"Invalid focus prayers"};
  }

  const Json& calculation = value["calculation"];
  if (auto status = check_keys(calculation, {"madhab", "highLatitudeRule", "polarCircleResolution",
                                             "adjustments", "hijriDayOffset"});
      !status) {
    return status;
  }
  const bool calculation_ok =
      text_in_list(find_field(calculation, "madhab"), {"shafi", "hanafi"}) &&
      text_in_list(find_field(calculation, "highLatitudeRule"),
                   {"twilightAngle", "middleOfTheNight", "seventhOfTheNight"}) &&
      text_in_list(find_field(calculation, "polarCircleResolution"), {"aqrabBalad", "aqrabYaum"}) &&
      integer_in(find_field(calculation, "hijriDayOffset"), -2, 2);
  if (!calculation_ok) return Failure{"Invalid calculation"};
  const Json& adjustments = calculation["adjustments"];
  if (auto status = check_keys(adjustments, {"fajr", "sunrise", "dhuhr", "asr", "maghrib", "isha"});
      !status) {
    return status;
  }
  if (adjustment_out_of_range(adjustments)) return Failure{"Invalid adjustments"};
  return {};
}

bool focus_prayers_invalid(const Json& array) {
  std::unordered_set<std::string> names;
  for (const auto& element : array) {
    if (!element.is_string()) return true;
    const auto& name = element.get_ref<const std::string&>();
    if (!is_prayer_name(name) || !names.insert(name).second) return true;
  }
  return false;
}

bool adjustment_out_of_range(const Json& adjustments) {
  for (const auto& [key, minutes] : adjustments.items()) {
    if (!integer_in(&minutes, -30, 30)) return true;
  }
  return false;
}

bool is_status_excused(const Json& status) {
  return status.is_string() && status.get_ref<const std::string&>() == "excused";
}

bool has_excused_record(const Json& records) {
  if (!records.is_object()) return false;
  for (const auto& [key, record] : records.items()) {
    if (const Json* status = find_field(record, "status"); status && is_status_excused(*status)) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvel
