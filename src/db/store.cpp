#include "db/store.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "db/sqlite.h"
#include "db/tracking.h"

namespace quorvel {
namespace {

// Every user table but the fired keys; `meta` keeps the schema version and
// the catch-up deferral.
constexpr std::string_view kReplaceBatch =
    "DELETE FROM settings; DELETE FROM location; DELETE FROM prayer_log; DELETE FROM day_state; "
    "DELETE FROM qada; DELETE FROM schedule_cache; DELETE FROM tracking_day; "
    "DELETE FROM tracking_qada; DELETE FROM tracking_preferences;";

constexpr std::string_view kDeleteAllBatch =
    "DELETE FROM settings; DELETE FROM location; DELETE FROM prayer_log; DELETE FROM day_state; "
    "DELETE FROM qada; DELETE FROM schedule_cache; DELETE FROM tracking_day; "
    "DELETE FROM tracking_qada; DELETE FROM tracking_preferences; DELETE FROM fired_reminder; "
    "DELETE FROM meta WHERE key='catch_up_deferred_until';";

Result<Json> parse_stored(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    return Failure{error.what()};
  }
}

// Runs a query and hands each row to `on_row`, which may fail.
template <typename OnRow>
Status for_each_row(sqlite3* connection, std::string_view sql, OnRow on_row) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return Failure{statement.error()};
  for (;;) {
    auto row = statement->step();
    if (!row) return Failure{row.error()};
    if (!*row) return {};
    if (Status status = on_row(*statement); !status) return status;
  }
}

std::optional<int64_t> column_optional_int64(const Statement& statement, int index) {
  if (statement.column_is_null(index)) return std::nullopt;
  return statement.column_int64(index);
}

Status save_settings(sqlite3* connection, const Json& value, const std::string& id, int64_t now) {
  QUORVEL_TRY(validate_settings(value));
  auto statement = Statement::prepare(
      connection,
      "INSERT INTO settings VALUES('desktop',?1,?2,?3,NULL) ON CONFLICT(key) DO UPDATE SET "
      "json=excluded.json,updated_at=excluded.updated_at,deleted_at=NULL");
  if (!statement) return Failure{statement.error()};
  QUORVEL_TRY(statement->bind_text(1, compact_json(value)));
  QUORVEL_TRY(statement->bind_text(2, id));
  QUORVEL_TRY(statement->bind_int64(3, now));
  if (auto done = statement->step(); !done) return Failure{done.error()};
  return {};
}

Status save_place(sqlite3* connection, const Json& value, const std::string& id, int64_t now) {
  QUORVEL_TRY(validate_place(value));
  if (value.is_null()) return execute(connection, "DELETE FROM location");
  auto soft_delete = Statement::prepare(
      connection, "UPDATE location SET deleted_at=?1,updated_at=?1 WHERE deleted_at IS NULL");
  if (!soft_delete) return Failure{soft_delete.error()};
  QUORVEL_TRY(soft_delete->bind_int64(1, now));
  if (auto done = soft_delete->step(); !done) return Failure{done.error()};

  auto insert = Statement::prepare(
      connection, "INSERT INTO location VALUES(?1,?2,?3,?4,?5,'manual',?6,?7,?8,NULL)");
  if (!insert) return Failure{insert.error()};
  QUORVEL_TRY(insert->bind_text(1, value["name"].get_ref<const std::string&>()));
  QUORVEL_TRY(insert->bind_text(2, value["countryCode"].get_ref<const std::string&>()));
  QUORVEL_TRY(insert->bind_double(3, value["latitude"].get<double>()));
  QUORVEL_TRY(insert->bind_double(4, value["longitude"].get<double>()));
  QUORVEL_TRY(insert->bind_text(5, value["timezone"].get_ref<const std::string&>()));
  QUORVEL_TRY(insert->bind_text(6, compact_json(value)));
  QUORVEL_TRY(insert->bind_text(7, id));
  QUORVEL_TRY(insert->bind_int64(8, now));
  if (auto done = insert->step(); !done) return Failure{done.error()};
  return {};
}

// The updated time of every stored prayer record, by its section key
// (date, a colon, prayer).
Result<std::unordered_map<std::string, int64_t>> stored_record_times(sqlite3* connection) {
  std::unordered_map<std::string, int64_t> times;
  QUORVEL_TRY(for_each_row(connection, "SELECT date||':'||prayer,updated_at FROM prayer_log",
                           [&](const Statement& row) -> Status {
                             times.emplace(row.column_text(0), row.column_int64(1));
                             return {};
                           }));
  return times;
}

Status save_records(sqlite3* connection, const Json& value) {
  IdSet seen;
  QUORVEL_TRY(validate_records(value, seen));
  if (has_excused_record(value)) return Failure{"Invalid record status"};
  // The page saves the whole section for each change; only the records that
  // are new or strictly newer than the stored ones can change a row, so only
  // those are written (the upsert below would leave the others as they are).
  auto stored = stored_record_times(connection);
  if (!stored) return Failure{stored.error()};
  // Time-ordered: a stored record is replaced only by a strictly newer one,
  // and keeps the time it was first marked.
  auto upsert = Statement::prepare(
      connection,
      "INSERT INTO prayer_log VALUES(?1,?2,?3,?4,?4,?5,?4,?6) ON CONFLICT(date,prayer) DO "
      "UPDATE SET id=excluded.id,status=excluded.status,edited_at=excluded.edited_at,"
      "updated_at=excluded.updated_at,deleted_at=excluded.deleted_at WHERE excluded.updated_at > "
      "prayer_log.updated_at");
  if (!upsert) return Failure{upsert.error()};
  for (const auto& [key, record] : value.items()) {
    const int64_t updated_at = *json_integer(record["updatedAt"]);
    if (auto row = stored->find(key); row != stored->end() && updated_at <= row->second) continue;
    upsert->reset();
    const Json& deleted = record["deletedAt"];
    QUORVEL_TRY(upsert->bind_text(1, record["date"].get_ref<const std::string&>()));
    QUORVEL_TRY(upsert->bind_text(2, record["prayer"].get_ref<const std::string&>()));
    QUORVEL_TRY(upsert->bind_text(3, record["status"].get_ref<const std::string&>()));
    QUORVEL_TRY(upsert->bind_int64(4, updated_at));
    QUORVEL_TRY(upsert->bind_text(5, record["id"].get_ref<const std::string&>()));
    QUORVEL_TRY(
        upsert->bind_optional_int64(6, deleted.is_null() ? std::nullopt : json_integer(deleted)));
    if (auto done = upsert->step(); !done) return Failure{done.error()};
  }
  return {};
}

Status save_tracking(sqlite3* connection, const Json& value, const std::string& id, int64_t now) {
  auto tracking = read_tracking(value);
  if (!tracking) return Failure{tracking.error()};
  QUORVEL_TRY(validate_tracking(*tracking));
  if (tracking->days.size() + tracking->qada.size() > kMaxTrackingEntries) {
    return Failure{"Too many tracking entries"};
  }
  auto day_upsert = Statement::prepare(
      connection,
      "INSERT INTO tracking_day VALUES(?1,?2,?3,?4,?5) ON CONFLICT(date) DO UPDATE SET "
      "id=excluded.id,json=excluded.json,updated_at=excluded.updated_at,"
      "deleted_at=excluded.deleted_at");
  if (!day_upsert) return Failure{day_upsert.error()};
  for (const auto& [date, day] : tracking->days) {
    day_upsert->reset();
    QUORVEL_TRY(day_upsert->bind_text(1, day.id));
    QUORVEL_TRY(day_upsert->bind_text(2, day.date));
    QUORVEL_TRY(day_upsert->bind_text(3, day_state_json_text(day)));
    QUORVEL_TRY(day_upsert->bind_int64(4, day.updated_at));
    QUORVEL_TRY(day_upsert->bind_optional_int64(5, day.deleted_at));
    if (auto done = day_upsert->step(); !done) return Failure{done.error()};
  }
  auto qada_upsert = Statement::prepare(
      connection,
      "INSERT INTO tracking_qada VALUES(?1,?2,?3,?4) ON CONFLICT(id) DO UPDATE SET "
      "json=excluded.json,updated_at=excluded.updated_at,deleted_at=excluded.deleted_at");
  if (!qada_upsert) return Failure{qada_upsert.error()};
  for (const auto& event : tracking->qada) {
    qada_upsert->reset();
    QUORVEL_TRY(qada_upsert->bind_text(1, event.id));
    QUORVEL_TRY(qada_upsert->bind_text(2, qada_event_json_text(event)));
    QUORVEL_TRY(qada_upsert->bind_int64(3, event.updated_at));
    QUORVEL_TRY(qada_upsert->bind_optional_int64(4, event.deleted_at));
    if (auto done = qada_upsert->step(); !done) return Failure{done.error()};
  }
  auto preferences = Statement::prepare(
      connection,
      "INSERT INTO tracking_preferences VALUES('desktop',?1,?2,?3,NULL) ON CONFLICT(key) DO "
      "UPDATE SET json=excluded.json,id=excluded.id,updated_at=excluded.updated_at,"
      "deleted_at=NULL");
  if (!preferences) return Failure{preferences.error()};
  QUORVEL_TRY(preferences->bind_text(1, tracking_preferences_json_text(*tracking)));
  QUORVEL_TRY(preferences->bind_text(2, id));
  QUORVEL_TRY(preferences->bind_int64(3, now));
  if (auto done = preferences->step(); !done) return Failure{done.error()};
  return {};
}

}  // namespace

Json prayer_log_row_to_json(const std::string& id, const std::string& date,
                            const std::string& prayer, const std::string& status,
                            int64_t updated_at, std::optional<int64_t> deleted_at) {
  Json record = Json::object();
  record["id"] = id;
  record["date"] = date;
  record["prayer"] = prayer;
  record["status"] = status;
  record["updatedAt"] = updated_at;
  record["deletedAt"] = deleted_at ? Json(*deleted_at) : Json(nullptr);
  return record;
}

Result<Json> read_state(Database& database) {
  sqlite3* connection = database.handle();
  Json tracking = Json::object();
  tracking["days"] = Json::object();
  tracking["qada"] = Json::array();
  tracking["suggestionDismissed"] = false;
  tracking["comebackShownThrough"] = nullptr;
  Json state = Json::object();
  state["place"] = nullptr;
  state["settings"] = nullptr;
  state["records"] = Json::object();
  state["tracking"] = std::move(tracking);

  auto read_single = [&](std::string_view sql, Json& target) -> Status {
    return for_each_row(connection, sql, [&](const Statement& row) -> Status {
      auto parsed = parse_stored(row.column_text(0));
      if (!parsed) return Failure{parsed.error()};
      target = std::move(*parsed);
      return {};
    });
  };
  QUORVEL_TRY(read_single(
      "SELECT json FROM location WHERE deleted_at IS NULL ORDER BY updated_at DESC LIMIT 1",
      state["place"]));
  QUORVEL_TRY(read_single("SELECT json FROM settings WHERE key='desktop' AND deleted_at IS NULL",
                          state["settings"]));

  Json& records = state["records"];
  QUORVEL_TRY(for_each_row(
      connection, "SELECT id,date,prayer,status,updated_at,deleted_at FROM prayer_log",
      [&](const Statement& row) -> Status {
        std::string date = row.column_text(1);
        std::string prayer = row.column_text(2);
        std::string key = date + ":" + prayer;
        records[std::move(key)] =
            prayer_log_row_to_json(row.column_text(0), date, prayer, row.column_text(3),
                                   row.column_int64(4), column_optional_int64(row, 5));
        return {};
      }));

  Json& days = state["tracking"]["days"];
  QUORVEL_TRY(for_each_row(connection, "SELECT json FROM tracking_day ORDER BY updated_at,id",
                           [&](const Statement& row) -> Status {
                             auto day = parse_stored(row.column_text(0));
                             if (!day) return Failure{day.error()};
                             const Json* date = find_field(*day, "date");
                             if (date == nullptr || !date->is_string()) {
                               return Failure{"Invalid stored day"};
                             }
                             days[date->get<std::string>()] = std::move(*day);
                             return {};
                           }));
  Json& qada = state["tracking"]["qada"];
  QUORVEL_TRY(for_each_row(connection, "SELECT json FROM tracking_qada ORDER BY updated_at,id",
                           [&](const Statement& row) -> Status {
                             auto event = parse_stored(row.column_text(0));
                             if (!event) return Failure{event.error()};
                             qada.push_back(std::move(*event));
                             return {};
                           }));

  Json preferences;
  bool has_preferences = false;
  QUORVEL_TRY(for_each_row(connection, "SELECT json FROM tracking_preferences WHERE key='desktop'",
                           [&](const Statement& row) -> Status {
                             auto parsed = parse_stored(row.column_text(0));
                             if (!parsed) return Failure{parsed.error()};
                             preferences = std::move(*parsed);
                             has_preferences = true;
                             return {};
                           }));
  if (has_preferences) {
    Json& target = state["tracking"];
    const Json* dismissed = find_field(preferences, "suggestionDismissed");
    const Json* comeback = find_field(preferences, "comebackShownThrough");
    target["suggestionDismissed"] = dismissed ? *dismissed : Json(nullptr);
    target["comebackShownThrough"] = comeback ? *comeback : Json(nullptr);
  }

  Json& settings = state["settings"];
  if (settings.is_object() && !settings.contains("automaticUpdates")) {
    settings["automaticUpdates"] = true;
  }
  auto stored = read_catch_up_deferred_until(database);
  if (!stored) return Failure{stored.error()};
  if (settings.is_object()) {
    const int64_t stored_until = parse_signed_decimal(*stored).value_or(0);
    const Json* setting = find_field(settings, "catchUpDeferredUntil");
    const int64_t setting_until = setting ? json_integer(*setting).value_or(0) : 0;
    settings["catchUpDeferredUntil"] = std::max(setting_until, stored_until);
  }
  return state;
}

Status save_section(Database& database, std::string_view key, const Json& value,
                    const std::string& id, int64_t now) {
  sqlite3* connection = database.handle();
  if (key == "settings") return save_settings(connection, value, id, now);
  if (key == "place") return save_place(connection, value, id, now);
  if (key == "records") return save_records(connection, value);
  if (key == "tracking") return save_tracking(connection, value, id, now);
  return Failure{"Unknown key"};
}

Status save_state(Guarded<Database>& database, std::string_view key, const Json& value,
                  const std::string& id, int64_t now) {
  if (!is_uuid_v7(id) || now > kMaxRecordTime) return Failure{"Invalid data"};
  if (compact_json_size(value) > kMaxValueBytes) return Failure{"Invalid data"};
  auto locked = database.lock();
  auto transaction = Transaction::begin(locked->handle());
  if (!transaction) return Failure{transaction.error()};
  QUORVEL_TRY(save_section(*locked, key, value, id, now));
  return transaction->commit();
}

Result<Json> check_import(const Json& payload, const std::string& id, int64_t now) {
  if (!is_uuid_v7(id) || now > kMaxRecordTime) return Failure{"Invalid import"};
  if (compact_json_size(payload) > kMaxValueBytes) return Failure{"Invalid import"};
  if (auto status = check_keys(payload, {"version", "settings", "place", "records", "tracking"});
      !status) {
    return Failure{status.error()};
  }
  if (json_integer(payload["version"]) != 1) return Failure{"Unsupported version"};
  if (auto status = validate_settings(payload["settings"]); !status) {
    return Failure{status.error()};
  }
  if (auto status = validate_place(payload["place"]); !status) return Failure{status.error()};
  IdSet seen;
  if (auto status = validate_records(payload["records"], seen); !status) {
    return Failure{status.error()};
  }
  const Json& raw_tracking = payload["tracking"];
  if (auto status =
          check_keys(raw_tracking, {"days", "qada", "suggestionDismissed", "comebackShownThrough"});
      !status) {
    return Failure{status.error()};
  }
  auto tracking = read_tracking(raw_tracking);
  if (!tracking) return Failure{"Invalid tracking"};
  if (auto status = validate_tracking(*tracking); !status) return Failure{status.error()};
  if (payload["records"].size() + tracking->days.size() + tracking->qada.size() > 20000) {
    return Failure{"Too many entries"};
  }
  for (const auto& [date, day] : raw_tracking["days"].items()) {
    if (auto status = check_keys(day, {"id", "date", "updatedAt", "deletedAt", "break", "travel",
                                       "illness", "fast", "taraweeh"});
        !status) {
      return Failure{status.error()};
    }
    if (auto status = validate_metadata(day, seen); !status) return Failure{status.error()};
  }
  for (const auto& event : raw_tracking["qada"]) {
    if (auto status = check_keys(event, {"id", "updatedAt", "deletedAt", "prayer", "amount"});
        !status) {
      return Failure{status.error()};
    }
    if (auto status = validate_metadata(event, seen); !status) return Failure{status.error()};
  }

  Json working = payload;
  for (auto& [key, record] : working["records"].items()) {
    if (!is_status_excused(record["status"])) continue;
    record["status"] = "missed";
    if (record["deletedAt"].is_null()) record["deletedAt"] = record["updatedAt"];
  }
  return working;
}

Status replace_all_data(Database& database, const Json& working_copy, const std::string& id,
                        int64_t now) {
  auto transaction = Transaction::begin(database.handle());
  if (!transaction) return Failure{transaction.error()};
  QUORVEL_TRY(execute_batch(database.handle(), kReplaceBatch));
  for (const char* key : {"settings", "place", "records", "tracking"}) {
    QUORVEL_TRY(save_section(database, key, working_copy[key], id, now));
  }
  return transaction->commit();
}

Status delete_all_data(Database& database) {
  auto transaction = Transaction::begin(database.handle());
  if (!transaction) return Failure{transaction.error()};
  QUORVEL_TRY(execute_batch(database.handle(), kDeleteAllBatch));
  return transaction->commit();
}

Status store_catch_up_deferral(Guarded<Database>& database, int64_t until) {
  auto locked = database.lock();
  auto statement = Statement::prepare(
      locked->handle(),
      "INSERT INTO meta(key,value) VALUES('catch_up_deferred_until',?1) ON CONFLICT(key) DO "
      "UPDATE SET value=excluded.value");
  if (!statement) return Failure{statement.error()};
  QUORVEL_TRY(statement->bind_text(1, std::to_string(until)));
  if (auto done = statement->step(); !done) return Failure{done.error()};
  return {};
}

Result<std::string> read_catch_up_deferred_until(Database& database) {
  auto statement = Statement::prepare(
      database.handle(),
      "SELECT COALESCE((SELECT value FROM meta WHERE key='catch_up_deferred_until'),'0')");
  if (!statement) return Failure{statement.error()};
  auto row = statement->step();
  if (!row) return Failure{row.error()};
  if (!*row) return std::string("0");
  return statement->column_text(0);
}

std::optional<int64_t> parse_signed_decimal(std::string_view text) {
  bool negative = false;
  size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;  // |INT64_MIN|
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    if (magnitude > (kMaxMagnitude - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    if (magnitude == kMaxMagnitude) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
  }
  if (magnitude == kMaxMagnitude) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

Status record_fired_keys(Database& database, const std::vector<std::string>& keys) {
  auto transaction = Transaction::begin(database.handle());
  if (!transaction) return Failure{transaction.error()};
  auto insert =
      Statement::prepare(database.handle(), "INSERT OR IGNORE INTO fired_reminder VALUES(?1)");
  if (!insert) return Failure{insert.error()};
  for (const auto& key : keys) {
    insert->reset();
    QUORVEL_TRY(insert->bind_text(1, key));
    if (auto done = insert->step(); !done) return Failure{done.error()};
  }
  return transaction->commit();
}

Result<std::set<std::string>> load_fired_keys(Database& database) {
  std::set<std::string> keys;
  if (auto status = for_each_row(database.handle(), "SELECT key FROM fired_reminder",
                                 [&](const Statement& row) -> Status {
                                   keys.insert(row.column_text(0));
                                   return {};
                                 });
      !status) {
    return Failure{status.error()};
  }
  return keys;
}

}  // namespace quorvel
