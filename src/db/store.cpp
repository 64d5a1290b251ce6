#include "db/store.h"

#include <algorithm>
#include <charconv>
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

Status save_settings(sqlite3* connection, const Json& value, const std::string& id, int64_t now) {
  QUORVEL_TRY(validate_settings(value));
  return execute(
      connection,
      "INSERT INTO settings VALUES('desktop',?1,?2,?3,NULL) ON CONFLICT(key) DO UPDATE SET "
      "json=excluded.json,updated_at=excluded.updated_at,deleted_at=NULL",
      compact_json(value), id, now);
}

Status save_place(sqlite3* connection, const Json& value, const std::string& id, int64_t now) {
  QUORVEL_TRY(validate_place(value));
  if (value.is_null()) return execute(connection, "DELETE FROM location");
  QUORVEL_TRY(execute(
      connection, "UPDATE location SET deleted_at=?1,updated_at=?1 WHERE deleted_at IS NULL", now));
  return execute(connection, "INSERT INTO location VALUES(?1,?2,?3,?4,?5,'manual',?6,?7,?8,NULL)",
                 value["name"].get_ref<const std::string&>(),
                 value["countryCode"].get_ref<const std::string&>(),
                 value["latitude"].get<double>(), value["longitude"].get<double>(),
                 value["timezone"].get_ref<const std::string&>(), compact_json(value), id, now);
}

// The updated time of every stored prayer record, by its section key
// (date, a colon, prayer).
Result<std::unordered_map<std::string, int64_t>> stored_record_times(sqlite3* connection) {
  std::unordered_map<std::string, int64_t> times;
  QUORVEL_TRY(query(
      connection, "SELECT date||':'||prayer,updated_at FROM prayer_log",
      [&](std::string key, int64_t updated_at) { times.emplace(std::move(key), updated_at); }));
  return times;
}

Status save_records(sqlite3* connection, const Json& value) {
  IdSet seen;
  QUORVEL_TRY(validate_records(value, seen));
  if (has_excused_record(value)) return Failure{"Invalid record status"};
  // The page saves the whole section for each change; only the records that
  // are new or strictly newer than the stored ones can change a row, so only
  // those are written (the upsert below would leave the others as they are).
  // At the latest allowed time nothing can be newer, so there the last save
  // wins: a change stamped at the limit is stored rather than dropped.
  auto stored = stored_record_times(connection);
  if (!stored) return Failure{stored.error()};
  std::vector<const Json*> changed;
  size_t new_rows = 0;
  for (const auto& [key, record] : value.items()) {
    const int64_t updated_at = *json_integer(record["updatedAt"]);
    const auto row = stored->find(key);
    if (row == stored->end()) {
      ++new_rows;
    } else if (updated_at < row->second ||
               (updated_at == row->second && updated_at != kMaxRecordTime)) {
      continue;
    }
    changed.push_back(&record);
  }
  // Only new rows count against the limit: a table that holds more already
  // (as an older version could leave it) still takes every change to its
  // rows, tombstones included.
  if (new_rows > 0 && stored->size() + new_rows > kMaxRecords) return Failure{"Too many records"};
  // Time-ordered: a stored record is replaced only by a strictly newer one
  // (or, at the latest time, by a different one), and keeps the time it was
  // first marked.
  auto upsert = Statement::prepare(
      connection,
      "INSERT INTO prayer_log VALUES(?1,?2,?3,?4,?4,?5,?4,?6) ON CONFLICT(date,prayer) DO "
      "UPDATE SET id=excluded.id,status=excluded.status,edited_at=excluded.edited_at,"
      "updated_at=excluded.updated_at,deleted_at=excluded.deleted_at WHERE excluded.updated_at > "
      "prayer_log.updated_at OR (excluded.updated_at=?7 AND (excluded.id IS NOT prayer_log.id OR "
      "excluded.status IS NOT prayer_log.status OR excluded.deleted_at IS NOT "
      "prayer_log.deleted_at))");
  if (!upsert) return Failure{upsert.error()};
  for (const Json* record : changed) {
    const Json& deleted = (*record)["deletedAt"];
    QUORVEL_TRY(upsert->run(
        (*record)["date"].get_ref<const std::string&>(),
        (*record)["prayer"].get_ref<const std::string&>(),
        (*record)["status"].get_ref<const std::string&>(), *json_integer((*record)["updatedAt"]),
        (*record)["id"].get_ref<const std::string&>(),
        deleted.is_null() ? std::nullopt : json_integer(deleted), kMaxRecordTime));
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
    QUORVEL_TRY(day_upsert->run(day.id, day.date, day_state_json_text(day), day.updated_at,
                                day.deleted_at));
  }
  auto qada_upsert = Statement::prepare(
      connection,
      "INSERT INTO tracking_qada VALUES(?1,?2,?3,?4) ON CONFLICT(id) DO UPDATE SET "
      "json=excluded.json,updated_at=excluded.updated_at,deleted_at=excluded.deleted_at");
  if (!qada_upsert) return Failure{qada_upsert.error()};
  for (const auto& event : tracking->qada) {
    QUORVEL_TRY(qada_upsert->run(event.id, qada_event_json_text(event), event.updated_at,
                                 event.deleted_at));
  }
  return execute(
      connection,
      "INSERT INTO tracking_preferences VALUES('desktop',?1,?2,?3,NULL) ON CONFLICT(key) "
      "DO UPDATE SET json=excluded.json,id=excluded.id,updated_at=excluded.updated_at,"
      "deleted_at=NULL",
      tracking_preferences_json_text(*tracking), id, now);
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
    return query(connection, sql, [&](const std::string& json) -> Status {
      auto parsed = parse_stored(json);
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
  QUORVEL_TRY(
      query(connection, "SELECT id,date,prayer,status,updated_at,deleted_at FROM prayer_log",
            [&](const std::string& id, const std::string& date, const std::string& prayer,
                const std::string& status, int64_t updated_at, std::optional<int64_t> deleted_at) {
              records[date + ":" + prayer] =
                  prayer_log_row_to_json(id, date, prayer, status, updated_at, deleted_at);
            }));

  Json& days = state["tracking"]["days"];
  QUORVEL_TRY(query(connection, "SELECT json FROM tracking_day ORDER BY updated_at,id",
                    [&](const std::string& json) -> Status {
                      auto day = parse_stored(json);
                      if (!day) return Failure{day.error()};
                      const Json* date = find_field(*day, "date");
                      if (date == nullptr || !date->is_string()) {
                        return Failure{"Invalid stored day"};
                      }
                      days[date->get<std::string>()] = std::move(*day);
                      return {};
                    }));
  Json& qada = state["tracking"]["qada"];
  QUORVEL_TRY(query(connection, "SELECT json FROM tracking_qada ORDER BY updated_at,id",
                    [&](const std::string& json) -> Status {
                      auto event = parse_stored(json);
                      if (!event) return Failure{event.error()};
                      qada.push_back(std::move(*event));
                      return {};
                    }));

  Json preferences;
  bool has_preferences = false;
  QUORVEL_TRY(query(connection, "SELECT json FROM tracking_preferences WHERE key='desktop'",
                    [&](const std::string& json) -> Status {
                      auto parsed = parse_stored(json);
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
  // What an export of saved data holds comes back: each section is held to
  // what a save of it takes, not the whole file.
  if (compact_json_size(payload) > kMaxExportBytes) return Failure{"Invalid import"};
  if (payload.is_object()) {
    for (const char* section : {"settings", "place", "records", "tracking"}) {
      const Json* value = find_field(payload, section);
      if (value != nullptr && compact_json_size(*value) > kMaxValueBytes) {
        return Failure{"Invalid import"};
      }
    }
  }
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
  // The limits of the saves, each on its own: the records as many as the
  // table takes, the days and qada entries as many as a tracking section.
  if (payload["records"].size() > kMaxRecords ||
      tracking->days.size() + tracking->qada.size() > kMaxTrackingEntries) {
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
  // Stored as its decimal text, as the deferral always was.
  return execute(
      locked->handle(),
      "INSERT INTO meta(key,value) VALUES('catch_up_deferred_until',?1) ON CONFLICT(key) "
      "DO UPDATE SET value=excluded.value",
      std::to_string(until));
}

Result<std::string> read_catch_up_deferred_until(Database& database) {
  std::string value = "0";
  QUORVEL_TRY(
      query(database.handle(),
            "SELECT COALESCE((SELECT value FROM meta WHERE key='catch_up_deferred_until'),'0')",
            [&](std::string stored) { value = std::move(stored); }));
  return value;
}

std::optional<int64_t> parse_signed_decimal(std::string_view text) {
  // from_chars reads a '-' but not a '+'.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

Status record_fired_keys(Database& database, const std::vector<std::string>& keys) {
  auto transaction = Transaction::begin(database.handle());
  if (!transaction) return Failure{transaction.error()};
  auto insert =
      Statement::prepare(database.handle(), "INSERT OR IGNORE INTO fired_reminder VALUES(?1)");
  if (!insert) return Failure{insert.error()};
  for (const auto& key : keys) QUORVEL_TRY(insert->run(key));
  return transaction->commit();
}

Status forget_fired_keys(Database& database, const std::vector<std::string>& keys) {
  auto transaction = Transaction::begin(database.handle());
  if (!transaction) return Failure{transaction.error()};
  auto remove = Statement::prepare(database.handle(), "DELETE FROM fired_reminder WHERE key=?1");
  if (!remove) return Failure{remove.error()};
  for (const auto& key : keys) QUORVEL_TRY(remove->run(key));
  return transaction->commit();
}

Result<std::set<std::string>> load_fired_keys(Database& database) {
  std::set<std::string> keys;
  QUORVEL_TRY(query(database.handle(), "SELECT key FROM fired_reminder",
                    [&](std::string key) { keys.insert(std::move(key)); }));
  return keys;
}

}  // namespace quorvel
