#include "db/tracking.h"

#include <span>
#include <string_view>

namespace quorvel {
namespace {

struct FieldSpec {
  std::string_view name;
  bool required;
};

constexpr FieldSpec kTrackingFields[] = {
    {"days", true}, {"qada", true}, {"suggestionDismissed", true}, {"comebackShownThrough", false}};
constexpr FieldSpec kDayFields[] = {{"id", true},       {"date", true},      {"break", true},
                                    {"travel", true},   {"illness", true},   {"fast", false},
                                    {"taraweeh", true}, {"updatedAt", true}, {"deletedAt", false}};
constexpr FieldSpec kQadaFields[] = {
    {"id", true}, {"prayer", true}, {"amount", true}, {"updatedAt", true}, {"deletedAt", false}};

std::string kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + compact_json(value) + "`";
    case Json::value_t::string:
      return "string " + compact_json(value);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + compact_json(value) + "`";
    case Json::value_t::number_float:
      return "floating point `" + compact_json(value) + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Failure invalid_type(const Json& value, std::string_view expected, std::string_view field) {
  return Failure{"invalid type: " + kind_of(value) + ", expected " + std::string(expected) +
                 " for field `" + std::string(field) + "`"};
}

// The values of a record's fields in field order; nullptr for a missing
// optional field.
using Fields = std::vector<const Json*>;

Result<Fields> record_fields(const Json& value, std::string_view struct_name,
                             std::span<const FieldSpec> specs) {
  Fields fields(specs.size(), nullptr);
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      size_t index = specs.size();
      for (size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].name == key) index = i;
      }
      if (index == specs.size()) {
        std::string expected;
        for (const auto& spec : specs) {
          expected += (expected.empty() ? "`" : ", `") + std::string(spec.name) + "`";
        }
        return Failure{"unknown field `" + key + "`, expected one of " + expected};
      }
      fields[index] = &item;
    }
    for (size_t i = 0; i < specs.size(); ++i) {
      if (specs[i].required && fields[i] == nullptr) {
        return Failure{"missing field `" + std::string(specs[i].name) + "`"};
      }
    }
    return fields;
  }
  if (value.is_array()) {
    if (value.size() != specs.size()) {
      return Failure{"invalid length " + std::to_string(value.size()) + ", expected " +
                     std::string(struct_name) + " with " + std::to_string(specs.size()) +
                     " elements"};
    }
    for (size_t i = 0; i < specs.size(); ++i) fields[i] = &value[i];
    return fields;
  }
  return Failure{"invalid type: " + kind_of(value) + ", expected " + std::string(struct_name)};
}

Result<std::string> read_string(const Json* value, std::string_view field) {
  if (!value->is_string()) return invalid_type(*value, "a string", field);
  return value->get<std::string>();
}

Result<std::optional<std::string>> read_optional_string(const Json* value, std::string_view field) {
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return invalid_type(*value, "a string or null", field);
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> read_bool(const Json* value, std::string_view field) {
  if (!value->is_boolean()) return invalid_type(*value, "a boolean", field);
  return value->get<bool>();
}

Result<int64_t> read_int(const Json* value, std::string_view field) {
  const auto number = json_integer(*value);
  if (!number) return invalid_type(*value, "a signed 64-bit integer", field);
  return *number;
}

Result<std::optional<int64_t>> read_optional_int(const Json* value, std::string_view field) {
  if (value == nullptr || value->is_null()) return std::optional<int64_t>();
  const auto number = json_integer(*value);
  if (!number) return invalid_type(*value, "a signed 64-bit integer or null", field);
  return std::optional<int64_t>(*number);
}

// Moves a read value into `target`, or passes its failure on.
template <typename T>
Status read_into(T& target, Result<T> read) {
  if (!read) return Failure{read.error()};
  target = std::move(*read);
  return {};
}

Result<DayState> read_day_state(const Json& value) {
  auto fields = record_fields(value, "struct DayState", kDayFields);
  if (!fields) return Failure{fields.error()};
  const Fields& f = *fields;
  DayState day;
  QUORVEL_TRY(read_into(day.id, read_string(f[0], "id")));
  QUORVEL_TRY(read_into(day.date, read_string(f[1], "date")));
  QUORVEL_TRY(read_into(day.on_break, read_bool(f[2], "break")));
  QUORVEL_TRY(read_into(day.travel, read_bool(f[3], "travel")));
  QUORVEL_TRY(read_into(day.illness, read_bool(f[4], "illness")));
  QUORVEL_TRY(read_into(day.fast, read_optional_string(f[5], "fast")));
  QUORVEL_TRY(read_into(day.taraweeh, read_bool(f[6], "taraweeh")));
  QUORVEL_TRY(read_into(day.updated_at, read_int(f[7], "updatedAt")));
  QUORVEL_TRY(read_into(day.deleted_at, read_optional_int(f[8], "deletedAt")));
  return day;
}

Result<QadaEvent> read_qada_event(const Json& value) {
  auto fields = record_fields(value, "struct QadaEvent", kQadaFields);
  if (!fields) return Failure{fields.error()};
  const Fields& f = *fields;
  QadaEvent event;
  QUORVEL_TRY(read_into(event.id, read_string(f[0], "id")));
  QUORVEL_TRY(read_into(event.prayer, read_string(f[1], "prayer")));
  QUORVEL_TRY(read_into(event.amount, read_int(f[2], "amount")));
  QUORVEL_TRY(read_into(event.updated_at, read_int(f[3], "updatedAt")));
  QUORVEL_TRY(read_into(event.deleted_at, read_optional_int(f[4], "deletedAt")));
  return event;
}

bool times_valid(int64_t updated_at, const std::optional<int64_t>& deleted_at) {
  return updated_at >= 0 && updated_at <= kMaxRecordTime &&
         (!deleted_at || (*deleted_at >= 0 && *deleted_at <= updated_at));
}

// The stored records keep their fields in record order, not sorted.
using OrderedJson = nlohmann::ordered_json;

template <typename T>
OrderedJson optional_json(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// Compact, and text that is not valid UTF-8 replaced, as `compact_json`.
std::string compact_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

Result<std::map<std::string, DayState>> read_day_states(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "a map", "days");
  std::map<std::string, DayState> days;
  for (const auto& [key, item] : value.items()) {
    auto day = read_day_state(item);
    if (!day) return Failure{day.error()};
    days.emplace(key, std::move(*day));
  }
  return days;
}

Result<std::vector<QadaEvent>> read_qada_events(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence", "qada");
  std::vector<QadaEvent> events;
  events.reserve(value.size());
  for (const auto& item : value) {
    auto event = read_qada_event(item);
    if (!event) return Failure{event.error()};
    events.push_back(std::move(*event));
  }
  return events;
}

Result<Tracking> read_tracking(const Json& value) {
  auto fields = record_fields(value, "struct Tracking", kTrackingFields);
  if (!fields) return Failure{fields.error()};
  const Fields& f = *fields;
  Tracking tracking;
  QUORVEL_TRY(read_into(tracking.days, read_day_states(*f[0])));
  QUORVEL_TRY(read_into(tracking.qada, read_qada_events(*f[1])));
  QUORVEL_TRY(read_into(tracking.suggestion_dismissed, read_bool(f[2], "suggestionDismissed")));
  QUORVEL_TRY(read_into(tracking.comeback_shown_through,
                        read_optional_string(f[3], "comebackShownThrough")));
  return tracking;
}

Status validate_tracking(const Tracking& tracking) {
  IdSet seen;
  for (const auto& [key, day] : tracking.days) {
    const bool fast_ok =
        !day.fast || *day.fast == "fasted" || *day.fast == "excused" || *day.fast == "missed";
    const bool valid = key == day.date && is_valid_date(key) && is_uuid_v7(day.id) &&
                       !seen.contains(day.id) && times_valid(day.updated_at, day.deleted_at) &&
                       fast_ok;
    if (!valid) return Failure{"Invalid day state"};
    seen.insert(day.id);
  }
  for (const auto& event : tracking.qada) {
    const bool valid = is_uuid_v7(event.id) && !seen.contains(event.id) &&
                       is_prayer_name(event.prayer) &&
                       times_valid(event.updated_at, event.deleted_at) && event.amount != 0 &&
                       event.amount >= -1000000 && event.amount <= 1000000;
    if (!valid) return Failure{"Invalid qada event"};
    seen.insert(event.id);
  }
  if (tracking.comeback_shown_through && !is_valid_date(*tracking.comeback_shown_through)) {
    return Failure{"Invalid comeback date"};
  }
  return {};
}

std::string day_state_json_text(const DayState& day) {
  return compact_text(OrderedJson{{"id", day.id},
                                  {"date", day.date},
                                  {"break", day.on_break},
                                  {"travel", day.travel},
                                  {"illness", day.illness},
                                  {"fast", optional_json(day.fast)},
                                  {"taraweeh", day.taraweeh},
                                  {"updatedAt", day.updated_at},
                                  {"deletedAt", optional_json(day.deleted_at)}});
}

std::string qada_event_json_text(const QadaEvent& event) {
  return compact_text(OrderedJson{{"id", event.id},
                                  {"prayer", event.prayer},
                                  {"amount", event.amount},
                                  {"updatedAt", event.updated_at},
                                  {"deletedAt", optional_json(event.deleted_at)}});
}

std::string tracking_preferences_json_text(const Tracking& tracking) {
  return compact_text(
      OrderedJson{{"comebackShownThrough", optional_json(tracking.comeback_shown_through)},
                  {"suggestionDismissed", tracking.suggestion_dismissed}});
}

}  // namespace quorvel
