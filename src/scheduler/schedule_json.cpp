#include "scheduler/schedule_json.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace quorvel {

namespace {

using Json = nlohmann::json;

// How a value shows in an error text.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unexpected value";
  }
}

Failure invalid_type(const Json& value, std::string_view expected) {
  return Failure{"invalid type: " + describe(value) + ", expected " + std::string(expected)};
}

Status read_value(const Json& value, std::string& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = value.get<std::string>();
  return {};
}

Status read_value(const Json& value, int64_t& out) {
  // The parser keeps non-negative integers as unsigned and anything written
  // with a fraction or an exponent as floating point, which is refused.
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Failure{"invalid value: integer `" + value.dump() + "`, expected i64"};
    }
    out = static_cast<int64_t>(number);
    return {};
  }
  if (value.is_number_integer()) {
    out = value.get<int64_t>();
    return {};
  }
  return invalid_type(value, "i64");
}

Status read_value(const Json& value, bool& out) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  out = value.get<bool>();
  return {};
}

Status read_value(const Json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<std::string> names;
  names.reserve(value.size());
  for (const Json& item : value) {
    std::string name;
    if (auto status = read_value(item, name); !status) return status;
    names.push_back(std::move(name));
  }
  out = std::move(names);
  return {};
}

// Reads the fields of one record, in field order, from an object (by key) or
// an array (by position). Stops at the first failure.
class RecordReader {
 public:
  explicit RecordReader(const Json& source) : source_(source) {}

  template <typename T>
  void field(std::string_view key, bool required, T& out) {
    const size_t index = next_index_++;
    if (!status_) return;
    const Json* value = nullptr;
    if (source_.is_object()) {
      const auto it = source_.find(key);
      if (it != source_.end()) value = &*it;
    } else if (index < source_.size()) {
      value = &source_[index];
    }
    if (value == nullptr) {
      if (required) status_ = Failure{"missing field `" + std::string(key) + "`"};
      return;
    }
    if (auto status = read_value(*value, out); !status) {
      status_ = Failure{std::string(key) + ": " + status.error()};
    }
  }

  const Status& status() const { return status_; }

 private:
  const Json& source_;
  size_t next_index_ = 0;
  Status status_;
};

}  // namespace

Result<Window> decode_window(const Json& value) {
  if (value.is_array() && (value.size() < 6 || value.size() > 10)) {
    return Failure{"invalid length " + std::to_string(value.size()) +
                   ", expected struct Window with 10 elements"};
  }
  if (!value.is_object() && !value.is_array()) return invalid_type(value, "struct Window");
  Window window;
  RecordReader reader(value);
  reader.field("date", true, window.date);
  reader.field("prayer", true, window.prayer);
  reader.field("start", true, window.start);
  reader.field("displayTime", false, window.display_time);
  reader.field("end", true, window.end);
  reader.field("marked", true, window.marked);
  reader.field("ramadan", false, window.ramadan);
  reader.field("recorded", false, window.recorded);
  reader.field("fastRecorded", false, window.fast_recorded);
  reader.field("fasting", false, window.fasting);
  if (!reader.status()) return Failure{reader.status().error()};
  return window;
}

Result<std::vector<Window>> decode_windows(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<Window> windows;
  windows.reserve(value.size());
  for (const Json& item : value) {
    auto window = decode_window(item);
    if (!window) return Failure{window.error()};
    windows.push_back(std::move(window).value());
  }
  return windows;
}

Result<Options> decode_options(const Json& value) {
  if (value.is_array() && value.size() > 10) {
    return Failure{"invalid length " + std::to_string(value.size()) +
                   ", expected struct Options with at most 10 elements"};
  }
  if (!value.is_object() && !value.is_array()) return invalid_type(value, "struct Options");
  Options options = default_options();
  RecordReader reader(value);
  reader.field("locale", false, options.locale);
  reader.field("catchUpDeferredUntil", false, options.catch_up_deferred_until);
  reader.field("preReminder", false, options.pre_reminder);
  reader.field("closingWarning", false, options.closing_warning);
  reader.field("sound", false, options.sound);
  reader.field("focusPrayers", false, options.focus_prayers);
  reader.field("jumuahReminder", false, options.jumuah_reminder);
  reader.field("jumuahMinutes", false, options.jumuah_minutes);
  reader.field("preIftarReminder", false, options.pre_iftar_reminder);
  reader.field("preIftarMinutes", false, options.pre_iftar_minutes);
  if (!reader.status()) return Failure{reader.status().error()};
  return options;
}

Json window_json(const Window& window) {
  return Json{{"date", window.date},
              {"prayer", window.prayer},
              {"start", window.start},
              {"displayTime", window.display_time},
              {"end", window.end},
              {"marked", window.marked},
              {"ramadan", window.ramadan},
              {"recorded", window.recorded},
              {"fastRecorded", window.fast_recorded},
              {"fasting", window.fasting}};
}

}  // namespace quorvel
