#include "db/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string_view>

#include "db/sqlite.h"
#include "support/stored_state.h"

namespace quorvel {
namespace {

using testing::Json;
using testing::query_text;
using testing::uuid;

std::string outcome(const Status& status) { return status ? "" : status.error(); }

class StoreTest : public ::testing::Test {
 protected:
  std::string save(const std::string& key, const Json& value, int64_t now = 1000,
                   const std::string& id = uuid(900)) {
    return outcome(save_state(database_, key, value, id, now));
  }
  Json load() {
    auto locked = database_.lock();
    auto state = read_state(*locked);
    EXPECT_TRUE(state) << state.error();
    return state ? *state : Json();
  }
  std::string query(const std::string& sql) {
    auto locked = database_.lock();
    return query_text(*locked, sql);
  }
  void exec(const std::string& sql) {
    auto locked = database_.lock();
    testing::exec_sql(*locked, sql);
  }
  std::string import(const Json& payload, int64_t now = 5000, const std::string& id = uuid(950)) {
    auto working = check_import(payload, id, now);
    if (!working) return working.error();
    auto locked = database_.lock();
    return outcome(replace_all_data(*locked, *working, id, now));
  }

  Guarded<Database> database_{testing::memory_database()};
};

Json records_of(std::initializer_list<Json> list) {
  Json records = Json::object();
  for (const auto& r : list) {
    records[r["date"].get<std::string>() + ":" + r["prayer"].get<std::string>()] = r;
  }
  return records;
}

TEST_F(StoreTest, EmptyDatabaseLoadsTheEmptyDocument) {
  EXPECT_EQ(load(), Json::parse(R"({"place":null,"settings":null,"records":{},
      "tracking":{"days":{},"qada":[],"suggestionDismissed":false,"comebackShownThrough":null}})"));
  auto locked = database_.lock();
  EXPECT_EQ(*read_catch_up_deferred_until(*locked), "0");
}

TEST_F(StoreTest, SettingsLoadWithDefaultsAndTheLaterDeferral) {
  Json value = testing::settings();
  value["catchUpDeferredUntil"] = 1000;
  ASSERT_EQ(save("settings", value), "");
  Json settings = load()["settings"];
  EXPECT_EQ(settings["automaticUpdates"], true);
  EXPECT_EQ(settings["catchUpDeferredUntil"], 1000);

  ASSERT_TRUE(store_catch_up_deferral(database_, 2000));
  EXPECT_EQ(load()["settings"]["catchUpDeferredUntil"], 2000);
  ASSERT_TRUE(store_catch_up_deferral(database_, 500));  // replaced, though earlier
  EXPECT_EQ(query("SELECT value FROM meta WHERE key='catch_up_deferred_until'"), "500");
  EXPECT_EQ(load()["settings"]["catchUpDeferredUntil"], 1000);

  value.erase("catchUpDeferredUntil");
  value["automaticUpdates"] = false;
  ASSERT_EQ(save("settings", value), "");
  exec("UPDATE meta SET value='12x' WHERE key='catch_up_deferred_until'");
  settings = load()["settings"];
  EXPECT_EQ(settings["automaticUpdates"], false);
  EXPECT_EQ(settings["catchUpDeferredUntil"], 0);

  exec("UPDATE settings SET deleted_at=1");
  EXPECT_TRUE(load()["settings"].is_null());
}

TEST_F(StoreTest, SingleRowsKeepOrTakeTheirIds) {
  ASSERT_EQ(save("settings", testing::settings(), 1000, uuid(1)), "");
  ASSERT_EQ(save("settings", testing::settings(), 2000, uuid(2)), "");
  EXPECT_EQ(query("SELECT id||'|'||updated_at FROM settings"), uuid(1) + "|2000");
  ASSERT_EQ(save("tracking", testing::tracking(), 1000, uuid(3)), "");
  ASSERT_EQ(save("tracking", testing::tracking(), 2000, uuid(4)), "");
  EXPECT_EQ(query("SELECT id||'|'||updated_at||'|'||json FROM tracking_preferences"),
            uuid(4) + R"(|2000|{"comebackShownThrough":null,"suggestionDismissed":false})");
}

TEST_F(StoreTest, RecordsKeepTheStrictlyNewerVersion) {
  ASSERT_EQ(save("records", records_of({testing::record("2026-03-01", "fajr", "late", 100, 1)})),
            "");
  // Same time and older: unchanged, and still a success.
  ASSERT_EQ(save("records", records_of({testing::record("2026-03-01", "fajr", "missed", 100, 2)})),
            "");
  ASSERT_EQ(save("records", records_of({testing::record("2026-03-01", "fajr", "missed", 99, 3)})),
            "");
  EXPECT_EQ(query("SELECT status||'|'||id||'|'||updated_at FROM prayer_log"),
            "late|" + uuid(1) + "|100");
  // Newer: replaced, the first marking time kept.
  ASSERT_EQ(
      save("records", records_of({testing::record("2026-03-01", "fajr", "on_time", 300, 4, 300)})),
      "");
  EXPECT_EQ(query("SELECT status||'|'||id||'|'||marked_at||'|'||edited_at||'|'||updated_at||'|'||"
                  "deleted_at FROM prayer_log"),
            "on_time|" + uuid(4) + "|100|300|300|300");
  // Tombstones load like live records; records left out of a save stay.
  ASSERT_EQ(save("records", records_of({testing::record("2026-03-02", "isha", "late", 5, 5)})), "");
  Json records = load()["records"];
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(records["2026-03-01:fajr"],
            testing::record("2026-03-01", "fajr", "on_time", 300, 4, 300));
}

TEST_F(StoreTest, AtTheLatestTimeTheLastSaveWins) {
  // A record from an imported file stamped at the latest allowed time: the
  // page can stamp its change no later, and the change must still be stored.
  constexpr int64_t kLast = kMaxRecordTime;
  ASSERT_EQ(save("records", records_of({testing::record("2026-03-01", "fajr", "late", kLast, 1)})),
            "");
  const auto row = [&] {
    return query(
        "SELECT status||'|'||id||'|'||marked_at||'|'||ifnull(deleted_at,'-') FROM "
        "prayer_log");
  };
  const std::string last = std::to_string(kLast);
  ASSERT_EQ(
      save("records", records_of({testing::record("2026-03-01", "fajr", "on_time", kLast, 1)})),
      "");
  EXPECT_EQ(row(), "on_time|" + uuid(1) + "|" + last + "|-");
  // A deletion at that time too.
  ASSERT_EQ(save("records",
                 records_of({testing::record("2026-03-01", "fajr", "on_time", kLast, 1, kLast)})),
            "");
  EXPECT_EQ(row(), "on_time|" + uuid(1) + "|" + last + "|" + last);
  // Below the limit an equal time still leaves the stored record.
  ASSERT_EQ(save("records", records_of({testing::record("2026-03-02", "fajr", "late", 100, 2)})),
            "");
  ASSERT_EQ(save("records", records_of({testing::record("2026-03-02", "fajr", "missed", 100, 2)})),
            "");
  EXPECT_EQ(query("SELECT status FROM prayer_log WHERE date='2026-03-02'"), "late");
}

TEST_F(StoreTest, ASectionMayNotGrowTheTablePastTheLimit) {
  // 19,999 stored records; the page's section lacks the last one (a mark
  // from the tray crossed the save) and adds a new one.
  Json records = Json::object();
  for (uint64_t i = 0; i < 19999; ++i) {
    const std::string date = testing::date_after(2015, static_cast<int>(i / 5));
    const std::string prayer(kPrayerNames[i % 5]);
    records[date + ":" + prayer] = testing::record(date, prayer, "on_time", 1000, 1 + i);
  }
  ASSERT_EQ(save("records", records), "");
  ASSERT_EQ(
      save("records", records_of({testing::record("2040-01-01", "fajr", "late", 1000, 30000)})),
      "");
  Json section = records;
  section["2040-01-02:fajr"] = testing::record("2040-01-02", "fajr", "late", 1000, 30001);
  EXPECT_EQ(save("records", section), "Too many records");
  EXPECT_EQ(query("SELECT count(*) FROM prayer_log"), "20000");
  EXPECT_EQ(query("SELECT count(*) FROM prayer_log WHERE date='2040-01-02'"), "0");

  // At the limit, changes to stored rows (tombstones too) still save.
  section.erase("2040-01-02:fajr");
  section["2015-01-01:fajr"] = testing::record("2015-01-01", "fajr", "missed", 2000, 1, Json(2000));
  EXPECT_EQ(save("records", section), "");
  EXPECT_EQ(query("SELECT status||'|'||deleted_at FROM prayer_log WHERE date='2015-01-01' AND "
                  "prayer='fajr'"),
            "missed|2000");
}

TEST_F(StoreTest, ATableHoldingMoreThanTheLimitStillSavesEveryChangeToItsRows) {
  // 20,001 rows, as an older version could leave the table; the page sends
  // them all back with each change.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<20000) "
      "INSERT INTO prayer_log SELECT date('2000-01-01','+'||(i/5)||' days'),"
      "CASE i%5 WHEN 0 THEN 'fajr' WHEN 1 THEN 'dhuhr' WHEN 2 THEN 'asr' WHEN 3 THEN 'maghrib' "
      "ELSE 'isha' END,'late',1000,1000,printf('0190a0b0-c0d0-7e0f-8a0b-%012x',i+1),1000,NULL "
      "FROM n");
  ASSERT_EQ(query("SELECT count(*) FROM prayer_log"), "20001");
  const Json stored = load()["records"];
  ASSERT_EQ(stored.size(), 20001u);
  const auto row = [&](const std::string& date, const std::string& prayer) {
    return query(
        "SELECT status||'|'||updated_at||'|'||ifnull(deleted_at,'-') FROM prayer_log "
        "WHERE date='" +
        date + "' AND prayer='" + prayer + "'");
  };
  const struct {
    const char* name;
    Json change;  // the record the section carries under its key
    std::string expected;
    std::string row;  // of the record's date and prayer afterwards
  } cases[] = {
      {"an edit", testing::record("2000-01-01", "fajr", "on_time", 2000, 1), "", "on_time|2000|-"},
      {"a tombstone", testing::record("2000-01-01", "dhuhr", "late", 2000, 2, Json(2000)), "",
       "late|2000|2000"},
      {"a new row", testing::record("2040-01-01", "fajr", "late", 2000, 30000), "Too many records",
       ""},
  };
  for (const auto& c : cases) {
    Json section = stored;
    const std::string date = c.change["date"];
    const std::string prayer = c.change["prayer"];
    section[date + ":" + prayer] = c.change;
    EXPECT_EQ(save("records", section), c.expected) << c.name;
    EXPECT_EQ(row(date, prayer), c.row) << c.name;
  }
  EXPECT_EQ(query("SELECT count(*) FROM prayer_log"), "20001");
}

// Counts the statements run on a connection that write prayer records.
class RecordWrites {
 public:
  explicit RecordWrites(sqlite3* connection) : connection_(connection) {
    sqlite3_trace_v2(connection_, SQLITE_TRACE_STMT, &RecordWrites::on_statement, this);
  }
  ~RecordWrites() { sqlite3_trace_v2(connection_, 0, nullptr, nullptr); }
  RecordWrites(const RecordWrites&) = delete;
  RecordWrites& operator=(const RecordWrites&) = delete;

  int count() const { return count_; }

 private:
  static int on_statement(unsigned, void* self, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql != nullptr && std::string_view(sql).starts_with("INSERT INTO prayer_log")) {
      ++static_cast<RecordWrites*>(self)->count_;
    }
    return 0;
  }

  sqlite3* connection_;
  int count_ = 0;
};

TEST_F(StoreTest, ASaveOfTheWholeSectionWritesOnlyTheRecordsThatChange) {
  // Eleven years of records, as the page saves them for every change.
  Json records = Json::object();
  for (uint64_t i = 0; i < 20000; ++i) {
    const std::string date = testing::date_after(2015, static_cast<int>(i / 5));
    const std::string prayer(kPrayerNames[i % 5]);
    records[date + ":" + prayer] = testing::record(date, prayer, i % 3 ? "on_time" : "missed", 1000,
                                                   1 + i, i % 50 ? Json(nullptr) : Json(1000));
  }
  ASSERT_EQ(save("records", records), "");

  Json next = records;
  Json expected = records;
  // One change; a same-time and an older version that must not win.
  next["2015-01-01:fajr"]["status"] = "late";
  next["2015-01-01:fajr"]["updatedAt"] = 2000;
  expected["2015-01-01:fajr"] = next["2015-01-01:fajr"];
  next["2015-01-01:dhuhr"]["status"] = "late";
  next["2015-01-01:asr"]["status"] = "late";
  next["2015-01-01:asr"]["updatedAt"] = 999;
  {
    auto locked = database_.lock();
    const RecordWrites writes(locked->handle());
    const int changes_before = sqlite3_total_changes(locked->handle());
    auto transaction = Transaction::begin(locked->handle());
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(save_section(*locked, "records", next, uuid(900), 3000));
    ASSERT_TRUE(transaction->commit());
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(sqlite3_total_changes(locked->handle()) - changes_before, 1);
  }
  EXPECT_EQ(load()["records"], expected);
  // The first marking time stays; the change's time is the edit time.
  EXPECT_EQ(query("SELECT marked_at||'|'||edited_at||'|'||updated_at FROM prayer_log WHERE "
                  "date='2015-01-01' AND prayer='fajr'"),
            "1000|2000|2000");
}

TEST_F(StoreTest, TrackingOverwritesWithoutTimeOrder) {
  ASSERT_EQ(
      save("tracking",
           testing::tracking(Json{{"2026-03-01", testing::day("2026-03-01", 500, 1, "fasted")}})),
      "");
  ASSERT_EQ(save("tracking", testing::tracking(Json{
                                 {"2026-03-01", testing::day("2026-03-01", 100, 2, nullptr, 50)}})),
            "");
  Json tracking = load()["tracking"];
  EXPECT_EQ(tracking["days"]["2026-03-01"], testing::day("2026-03-01", 100, 2, nullptr, 50));

  // Qada entries come back ordered by time, then id.
  ASSERT_EQ(save("tracking",
                 testing::tracking(Json::object(), Json::array({testing::qada("asr", 1, 7, 30),
                                                                testing::qada("isha", 2, 7, 20),
                                                                testing::qada("fajr", 3, 1, 40)}))),
            "");
  Json qada = load()["tracking"]["qada"];
  ASSERT_EQ(qada.size(), 3u);
  EXPECT_EQ(qada[0]["id"], uuid(40));
  EXPECT_EQ(qada[1]["id"], uuid(20));
  EXPECT_EQ(qada[2]["id"], uuid(30));

  exec("UPDATE tracking_preferences SET json='[1,2]'");
  tracking = load()["tracking"];
  EXPECT_TRUE(tracking["suggestionDismissed"].is_null());
  EXPECT_TRUE(tracking["comebackShownThrough"].is_null());
}

TEST_F(StoreTest, PlacesAreReplacedAndCleared) {
  Json second = testing::place();
  second["name"] = "Paris";
  ASSERT_EQ(save("place", testing::place(), 1000, uuid(1)), "");
  ASSERT_EQ(save("place", second, 2000, uuid(2)), "");
  EXPECT_EQ(query("SELECT count(*) FROM location"), "2");
  EXPECT_EQ(query("SELECT deleted_at||'|'||updated_at FROM location WHERE id='" + uuid(1) + "'"),
            "2000|2000");
  EXPECT_EQ(query("SELECT name||'|'||country||'|'||lat||'|'||lon||'|'||tz||'|'||source FROM "
                  "location WHERE id='" +
                  uuid(2) + "'"),
            "Paris|GB|51.5|-0.12|Europe/London|manual");
  EXPECT_EQ(load()["place"]["name"], "Paris");
  // The same id twice is the database's constraint error, and nothing changes.
  EXPECT_NE(save("place", second, 3000, uuid(2)).find("UNIQUE"), std::string::npos);
  EXPECT_EQ(query("SELECT count(*) FROM location WHERE deleted_at IS NULL"), "1");
  ASSERT_EQ(save("place", nullptr), "");
  EXPECT_EQ(query("SELECT count(*) FROM location"), "0");
  EXPECT_TRUE(load()["place"].is_null());
}

TEST_F(StoreTest, RefusedSavesAndTheirTexts) {
  Json excused = records_of({testing::record("2026-03-01", "fajr", "late", 5, 1),
                             testing::record("2026-03-01", "isha", "excused", 5, 2)});
  Json many_days = Json::object();
  for (int i = 0; i < 20000; ++i) {
    const std::string date = testing::date_after(2000, i);
    many_days[date] = testing::day(date, 5, 1000 + i);
  }
  Json too_many = testing::tracking(many_days, Json::array({testing::qada("fajr", 1, 5, 1)}));
  struct Case {
    std::string key;
    Json value;
    std::string id;
    int64_t now;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Settings", testing::settings(), uuid(1), 1000, "Unknown key"},
      {"", testing::settings(), uuid(1), 1000, "Unknown key"},
      {"records", nullptr, uuid(1), 1000, "Invalid records"},
      {"settings", nullptr, uuid(1), 1000, "Invalid object"},
      {"records", excused, uuid(1), 1000, "Invalid record status"},
      {"settings", testing::settings(), "0190a0b0-c0d0-4e0f-8a0b-000000000001", 1000,
       "Invalid data"},
      {"settings", testing::settings(), uuid(1), 8640000000000001, "Invalid data"},
      {"tracking", too_many, uuid(1), 1000, "Too many tracking entries"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(save_state(database_, c.key, c.value, c.id, c.now)), c.expected) << c.key;
  }
  EXPECT_EQ(query("SELECT (SELECT count(*) FROM prayer_log)+(SELECT count(*) FROM tracking_day)+"
                  "(SELECT count(*) FROM settings)"),
            "0");
  // 19999 days and one qada entry pass.
  too_many["days"].erase(too_many["days"].begin());
  EXPECT_EQ(save("tracking", too_many), "");
}

TEST_F(StoreTest, SizeLimitIsExactlyFiveMebibytes) {
  // A string value: the size check comes first, the section check after it.
  const std::string quotes = "\"\"";
  Json exact = std::string(kMaxValueBytes - quotes.size(), 'x');
  ASSERT_EQ(compact_json(exact).size(), kMaxValueBytes);
  EXPECT_EQ(save("settings", exact), "Invalid object");
  Json over = std::string(kMaxValueBytes - quotes.size() + 1, 'x');
  EXPECT_EQ(save("settings", over), "Invalid data");
}

TEST_F(StoreTest, AFailingStatementWritesNothingOfTheSection) {
  Json days = Json::object();
  for (int i = 1; i <= 10; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-01-%02d", i);
    days[date] = testing::day(date, 5, i);
  }
  exec(
      "CREATE TRIGGER fail_qada BEFORE INSERT ON tracking_qada BEGIN SELECT "
      "RAISE(ABORT,'injected'); END;");
  EXPECT_EQ(
      save("tracking", testing::tracking(days, Json::array({testing::qada("fajr", 1, 5, 99)}))),
      "injected");
  EXPECT_EQ(query("SELECT count(*) FROM tracking_day"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM tracking_preferences"), "0");
}

Json export_file() {
  return Json{
      {"version", 1},
      {"settings", testing::settings()},
      {"place", testing::place()},
      {"records", records_of({testing::record("2026-03-01", "fajr", "excused", 5000, 1),
                              testing::record("2026-03-01", "asr", "excused", 5000, 2, 4000),
                              testing::record("2026-03-01", "isha", "late", 10, 3)})},
      {"tracking", testing::tracking(Json{{"2026-03-01", testing::day("2026-03-01", 5, 4)}},
                                     Json::array({testing::qada("fajr", 2, 5, 5)}))}};
}

TEST_F(StoreTest, ImportReplacesEverySectionAndKeepsReminderState) {
  ASSERT_EQ(save("records", records_of({testing::record("2025-01-01", "dhuhr", "late", 1, 77)})),
            "");
  ASSERT_EQ(save("place", testing::place(), 1000, uuid(78)), "");
  ASSERT_TRUE(store_catch_up_deferral(database_, 1234));
  {
    auto locked = database_.lock();
    ASSERT_TRUE(record_fired_keys(*locked, {"2026-03-01:fajr:start"}));
  }
  ASSERT_EQ(import(export_file()), "");
  EXPECT_EQ(query("SELECT count(*) FROM prayer_log"), "3");
  EXPECT_EQ(query("SELECT status||'|'||deleted_at FROM prayer_log WHERE prayer='fajr'"),
            "missed|5000");
  EXPECT_EQ(query("SELECT status||'|'||deleted_at FROM prayer_log WHERE prayer='asr'"),
            "missed|4000");
  EXPECT_EQ(query("SELECT count(*)||'|'||id FROM location"), "1|" + uuid(950));
  EXPECT_EQ(query("SELECT id||'|'||updated_at FROM settings"), uuid(950) + "|5000");
  EXPECT_EQ(query("SELECT id||'|'||updated_at FROM tracking_preferences"), uuid(950) + "|5000");
  EXPECT_EQ(query("SELECT value FROM meta WHERE key='catch_up_deferred_until'"), "1234");
  EXPECT_EQ(query("SELECT count(*) FROM fired_reminder"), "1");
  EXPECT_EQ(load()["tracking"]["qada"][0]["amount"], 2);

  auto locked = database_.lock();
  ASSERT_TRUE(delete_all_data(*locked));
  EXPECT_EQ(query_text(*locked, "SELECT count(*) FROM fired_reminder"), "0");
  EXPECT_EQ(*read_catch_up_deferred_until(*locked), "0");
  EXPECT_EQ(query_text(*locked, "SELECT group_concat(key) FROM meta"), "schema_version");
  auto state = read_state(*locked);
  EXPECT_EQ(*state, Json::parse(R"({"place":null,"settings":null,"records":{},
      "tracking":{"days":{},"qada":[],"suggestionDismissed":false,"comebackShownThrough":null}})"));
}

TEST_F(StoreTest, ImportRefusalsInOrder) {
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"version 2", [](Json& f) { f["version"] = 2; }, "Unsupported version"},
      {"version 1.0", [](Json& f) { f["version"] = 1.0; }, "Unsupported version"},
      {"version text", [](Json& f) { f["version"] = "1"; }, "Unsupported version"},
      {"extra key", [](Json& f) { f["extra"] = 1; }, "Invalid fields"},
      {"not object", [](Json& f) { f = Json::array(); }, "Invalid object"},
      {"settings null", [](Json& f) { f["settings"] = nullptr; }, "Invalid object"},
      {"place invalid", [](Json& f) { f["place"]["latitude"] = 91; }, "Invalid place"},
      {"tracking no comeback", [](Json& f) { f["tracking"].erase("comebackShownThrough"); },
       "Invalid fields"},
      {"tracking extra", [](Json& f) { f["tracking"]["x"] = 1; }, "Invalid fields"},
      {"day without fast", [](Json& f) { f["tracking"]["days"]["2026-03-01"].erase("fast"); },
       "Invalid fields"},
      {"day without break", [](Json& f) { f["tracking"]["days"]["2026-03-01"].erase("break"); },
       "Invalid tracking"},
      {"day extra key", [](Json& f) { f["tracking"]["days"]["2026-03-01"]["x"] = 1; },
       "Invalid tracking"},
      {"record and qada share", [](Json& f) { f["tracking"]["qada"][0]["id"] = uuid(1); },
       "Invalid metadata"},
      {"day and qada share", [](Json& f) { f["tracking"]["qada"][0]["id"] = uuid(4); },
       "Invalid qada event"},
      {"bad comeback", [](Json& f) { f["tracking"]["comebackShownThrough"] = "2026-02-30"; },
       "Invalid comeback date"},
  };
  for (const auto& c : cases) {
    Json file = export_file();
    c.change(file);
    EXPECT_EQ(import(file), c.expected) << c.name;
  }
  EXPECT_EQ(import(export_file(), 5000, "not-an-id"), "Invalid import");
  EXPECT_EQ(import(export_file(), 8640000000000001), "Invalid import");
  EXPECT_EQ(query("SELECT count(*) FROM prayer_log"), "0");
}

// Whatever the saves store, an export of it (what load_state gives) imports
// back whole: at the limit of the records, of the tracking entries and of
// both together, which makes a file larger than one saved section.
TEST_F(StoreTest, AnExportOfWhatTheSavesTookImportsBack) {
  const auto records = [](int count) {
    Json section = Json::object();
    for (int i = 0; i < count; ++i) {
      const std::string date = testing::date_after(1990, i / 5);
      const std::string prayer(kPrayerNames[i % 5]);
      section[date + ":" + prayer] = testing::record(date, prayer, "late", 1700000000000 + i,
                                                     10000 + i, Json(1700000000000 + i));
    }
    return section;
  };
  // Days for the first half, qada entries for the rest.
  const auto tracking = [](int count) {
    Json days = Json::object();
    Json qada = Json::array();
    for (int i = 0; i < count; ++i) {
      if (i < count / 2 + 1) {
        const std::string date = testing::date_after(1990, i);
        days[date] =
            testing::day(date, 1700000000000 + i, 50000 + i, "excused", Json(1700000000000 + i));
      } else {
        qada.push_back(testing::qada("maghrib", -1000000, 1700000000000 + i, 50000 + i));
      }
    }
    return testing::tracking(days, qada);
  };
  const struct {
    const char* name;
    int records;
    int tracking;
  } cases[] = {
      {"records at the limit", 20000, 1},
      {"tracking entries at the limit", 1, 20000},
      {"both at their limits", 20000, 20000},
  };
  for (const auto& c : cases) {
    exec(
        "DELETE FROM location; DELETE FROM prayer_log; DELETE FROM tracking_day; "
        "DELETE FROM tracking_qada;");
    ASSERT_EQ(save("settings", testing::settings()), "") << c.name;
    ASSERT_EQ(save("place", testing::place()), "") << c.name;
    ASSERT_EQ(save("records", records(c.records)), "") << c.name;
    ASSERT_EQ(save("tracking", tracking(c.tracking)), "") << c.name;
    const Json saved = load();
    Json file = saved;
    file["version"] = 1;
    EXPECT_EQ(import(file), "") << c.name;
    EXPECT_EQ(load(), saved) << c.name;
    if (c.records + c.tracking == 40000) {
      EXPECT_GT(compact_json_size(file), kMaxValueBytes) << c.name;
    }

    // One entry more than the saves take is truly beyond.
    Json more_records = file;
    more_records["records"]["2100-01-01:fajr"] =
        testing::record("2100-01-01", "fajr", "late", 5, 99999);
    Json more_tracking = file;
    more_tracking["tracking"]["qada"].push_back(testing::qada("asr", 1, 5, 99999));
    const bool records_full = c.records == 20000;
    const bool tracking_full = c.tracking == 20000;
    EXPECT_EQ(import(more_records), records_full ? "Too many entries" : "") << c.name;
    EXPECT_EQ(import(more_tracking), tracking_full ? "Too many entries" : "") << c.name;
  }
}

TEST_F(StoreTest, AFailedImportKeepsAllPreviousData) {
  ASSERT_EQ(save("settings", testing::settings(), 1000, uuid(70)), "");
  ASSERT_EQ(save("place", testing::place(), 1000, uuid(71)), "");
  ASSERT_EQ(save("records", records_of({testing::record("2025-01-01", "dhuhr", "late", 1, 72)})),
            "");
  const Json before = load();
  exec(
      "CREATE TRIGGER fail_log BEFORE INSERT ON prayer_log BEGIN SELECT RAISE(ABORT,'injected'); "
      "END;");
  EXPECT_EQ(import(export_file()), "injected");
  EXPECT_EQ(load(), before);
}

TEST_F(StoreTest, FiredKeysAreStoredOnce) {
  auto locked = database_.lock();
  ASSERT_TRUE(record_fired_keys(*locked, {"a", "b", "a"}));
  ASSERT_TRUE(record_fired_keys(*locked, {"b", "c"}));
  auto keys = load_fired_keys(*locked);
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (std::set<std::string>{"a", "b", "c"}));
  // A failing batch stores none of its keys.
  testing::exec_sql(*locked,
                    "CREATE TRIGGER fail_key BEFORE INSERT ON fired_reminder WHEN "
                    "NEW.key='bad' BEGIN SELECT RAISE(ABORT,'injected'); END;");
  EXPECT_FALSE(record_fired_keys(*locked, {"d", "bad"}));
  EXPECT_EQ(load_fired_keys(*locked)->size(), 3u);
}

TEST(StoreText, SignedDecimal) {
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"0", 0},
      {"+5000", 5000},
      {"-12", -12},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"12345678901234567890", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parse_signed_decimal(text), expected) << text;
}

}  // namespace
}  // namespace quorvel
