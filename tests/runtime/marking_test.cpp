/*
 * Tests marking prayers as prayed on time. mark_prayer_on_time writes records for a given list of
 * windows, and mark_active_prayers acts on whatever window is open when the shortcut is pressed.
 * Each test runs on a TestApp whose clock starts at kNow, with a schedule of fajr (already over),
 * dhuhr (open around kNow) and asr (later). Rows are read back from prayer_log as one space-joined
 * string. The checks cover timestamps, reuse of existing ids, the record limit, all-or-nothing
 * failure, the 'marked' and 'records-changed' events, and the confirmation showing that follows a
 * mark.
 */
#include "runtime/marking.h"

#include <gtest/gtest.h>

#include "db/store.h"
#include "db/validation.h"
#include "runtime/overlay_units.h"
#include "scheduler/scheduler.h"
#include "support/schedule_fixtures.h"
#include "support/test_app.h"

namespace quorvel {
namespace {

using testing::exec_sql;
using testing::uuid;

using testing::Json;
using testing::make_window;

constexpr int64_t kNow = 1772366400000;  // 2026-03-01T12:00:00Z
constexpr int64_t kMinute = 60000;

class Marking : public ::testing::Test {
 protected:
  void SetUp() override {
    auto scheduler = t.scheduler.lock();
    // dhuhr is windows()[1] and opened ten minutes before kNow, which makes it the window
    // mark_active_prayers finds. asr starts exactly when dhuhr ends.
    scheduler->install_schedule(
        {
            make_window("2026-03-01", "fajr", kNow - 420 * kMinute, kNow - 330 * kMinute),
            make_window("2026-03-01", "dhuhr", kNow - 10 * kMinute, kNow + 200 * kMinute),
            make_window("2026-03-01", "asr", kNow + 200 * kMinute, kNow + 350 * kMinute),
        },
        default_options());
  }

  void sql(const std::string& text) {
    auto database = t.database.lock();
    exec_sql(*database, text);
  }
  // Reads status, marked_at, edited_at, updated_at, deleted_at (or 'live') and id, joined by
  // spaces, for the named prayer on 2026-03-01.
  std::string row(const std::string& prayer) {
    return t.query(
        "SELECT status||' '||marked_at||' '||edited_at||' '||updated_at||' '||"
        "ifnull(deleted_at,'live')||' '||id FROM prayer_log WHERE date='2026-03-01' "
        "AND prayer='" +
        prayer + "'");
  }

  testing::TestApp t{kNow};
};

TEST_F(Marking, WritesOnTimeRecordsInOneTransaction) {
  const std::string now = std::to_string(kNow);
  // Insert order is date, prayer, status, marked_at, edited_at, id, updated_at, deleted_at, as the
  // expectations below read back.
  sql("INSERT INTO prayer_log VALUES('2026-03-01','asr','late',100,100,'" + uuid(1) +
      "',500,NULL)");
  // maghrib is deleted (deleted_at 600). The mark brings it back live.
  sql("INSERT INTO prayer_log VALUES('2026-03-01','maghrib','missed',100,100,'" + uuid(2) +
      "',600,600)");
  // A record written while the clock ran ahead still takes the change.
  sql("INSERT INTO prayer_log VALUES('2026-03-01','isha','on_time',100,100,'" + uuid(3) + "'," +
      std::to_string(kNow + 10) + ",NULL)");

  // One call covers four cases. fajr has no row, asr a late row, maghrib a deleted row, and isha a
  // row ahead of the clock. The window times 1 and 2 do not appear in any written value.
  ASSERT_TRUE(mark_prayer_on_time(
      t.reminders,
      {make_window("2026-03-01", "fajr", 1, 2), make_window("2026-03-01", "asr", 1, 2),
       make_window("2026-03-01", "maghrib", 1, 2), make_window("2026-03-01", "isha", 1, 2)}));
  const std::string fajr = row("fajr");
  // A new row gets kNow for marked_at, edited_at and updated_at, plus a fresh version 7 id.
  EXPECT_TRUE(fajr.starts_with("on_time " + now + " " + now + " " + now + " live ")) << fajr;
  EXPECT_TRUE(is_uuid_v7(fajr.substr(fajr.rfind(' ') + 1))) << fajr;
  // An existing row keeps its marked_at (100) and its id. Only status, edited_at and updated_at
  // change.
  EXPECT_EQ(row("asr"), "on_time 100 " + now + " " + now + " live " + uuid(1));
  EXPECT_EQ(row("maghrib"), "on_time 100 " + now + " " + now + " live " + uuid(2));
  // isha's updated_at was kNow + 10, ahead of the clock, so it becomes kNow + 11, one past the old
  // value, while edited_at is still kNow.
  EXPECT_EQ(row("isha"),
            "on_time 100 " + now + " " + std::to_string(kNow + 11) + " live " + uuid(3));
  const auto changed = t.events("records-changed");
  // The whole call sends one event, to the main window, with a null payload.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].target, "main");
  EXPECT_TRUE(changed[0].payload.is_null());
}

TEST_F(Marking, AMarkAtTheLatestAllowedTimeLeavesTheRecordsSavable) {
  const std::string latest = std::to_string(kMaxRecordTime);
  sql("INSERT INTO prayer_log VALUES('2026-03-01','fajr','late',100,100,'" + uuid(1) + "'," +
      latest + ",NULL)");
  // The row's updated_at already equals kMaxRecordTime. The expected row shows it staying at that
  // value rather than going one past it.
  ASSERT_TRUE(mark_prayer_on_time(t.reminders, {make_window("2026-03-01", "fajr", 1, 2)}));
  EXPECT_EQ(row("fajr"), "on_time 100 " + std::to_string(kNow) + " " + latest + " live " + uuid(1));

  // The page saves the section as loaded, and an export of it imports.
  const Json records = [&] {
    auto database = t.database.lock();
    return (*read_state(*database))["records"];
  }();
  const Status saved = save_state(t.database, "records", records, uuid(900), kNow);
  EXPECT_TRUE(saved) << (saved ? "" : saved.error());
  const Json exported = {{"version", 1},
                         {"settings", testing::settings()},
                         {"place", nullptr},
                         {"records", records},
                         {"tracking", testing::tracking()}};
  // check_import takes a complete export: version 1 with settings, place, records and tracking.
  const auto working = check_import(exported, uuid(901), kNow);
  EXPECT_TRUE(working) << (working ? "" : working.error());
}

TEST_F(Marking, AFullRecordsSectionTakesNoNewRowButStaysSavable) {
  // 19,999 records, five a day from 2015-01-01, ids 0…19998.
  sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<19998) "
      "INSERT INTO prayer_log SELECT date('2015-01-01','+'||(i/5)||' days'),"
      "CASE i%5 WHEN 0 THEN 'fajr' WHEN 1 THEN 'dhuhr' WHEN 2 THEN 'asr' WHEN 3 THEN 'maghrib' "
      "ELSE 'isha' END,'late',100,100,printf('%08x-0000-7000-8000-000000000000',i),100,NULL "
      "FROM n");
  const auto count = [&] { return t.query("SELECT count(*) FROM prayer_log"); };

  // Two new rows would pass the limit: neither is written.
  const Status over = mark_prayer_on_time(t.reminders, {make_window("2026-03-01", "fajr", 1, 2),
                                                        make_window("2026-03-01", "dhuhr", 1, 2)});
  // 19,999 rows plus 2 would be 20,001, which passes the 20,000 limit shown by the counts below.
  // Neither row is written, and no event is sent.
  EXPECT_EQ(over.error(), "Too many records");
  EXPECT_EQ(count(), "19999");
  EXPECT_TRUE(t.events("records-changed").empty());

  // One new row fills the section; after that only existing rows change.
  ASSERT_TRUE(mark_prayer_on_time(t.reminders, {make_window("2026-03-01", "fajr", 1, 2)}));
  // At 20,000 rows a further new row is refused. The next call changes the existing 2015-01-01 asr
  // row (i = 2 of the generated set), and that succeeds.
  EXPECT_EQ(mark_prayer_on_time(t.reminders, {make_window("2026-03-01", "dhuhr", 1, 2)}).error(),
            "Too many records");
  ASSERT_TRUE(mark_prayer_on_time(t.reminders, {make_window("2015-01-01", "asr", 1, 2)}));
  EXPECT_EQ(count(), "20000");
  EXPECT_EQ(t.query("SELECT status FROM prayer_log WHERE date='2015-01-01' AND prayer='asr'"),
            "on_time");

  // The page saves the full section as loaded.
  const Json records = [&] {
    auto database = t.database.lock();
    return (*read_state(*database))["records"];
  }();
  const Status saved = save_state(t.database, "records", records, uuid(900), kNow);
  EXPECT_TRUE(saved) << (saved ? "" : saved.error());
}

TEST_F(Marking, AFailureWritesNothingAndSaysWhy) {
  // 2026-02-30 is not a real date, so the whole call is refused with 'Invalid record', and the
  // valid fajr row is not written either.
  const Status refused = mark_prayer_on_time(
      t.reminders,
      {make_window("2026-03-01", "fajr", 1, 2), make_window("2026-02-30", "dhuhr", 1, 2)});
  EXPECT_EQ(refused.error(), "Invalid record");
  EXPECT_EQ(t.query("SELECT count(*) FROM prayer_log"), "0");
  // Without the table the write itself fails, and the database's message comes back as the error.
  sql("DROP TABLE prayer_log");
  const Status failed = mark_prayer_on_time(t.reminders, {make_window("2026-03-01", "fajr", 1, 2)});
  EXPECT_EQ(failed.error(), "no such table: prayer_log");
  EXPECT_TRUE(t.events("records-changed").empty());
}

TEST_F(Marking, ShortcutMarksTheOpenWindowOncePerShowing) {
  // The mark finds dhuhr, the one window open at kNow. It then opens a confirmation showing whose
  // deadline is kNow + 1800.
  mark_active_prayers(t.reminders);
  EXPECT_TRUE(row("dhuhr").starts_with("on_time ")) << row("dhuhr");
  t.settle();
  const auto marked = t.events("marked");
  ASSERT_EQ(marked.size(), 1u);
  const uint64_t generation = t.scheduler.lock()->showing().generation();
  EXPECT_EQ(marked[0].target, "*");
  EXPECT_EQ(marked[0].payload,
            (Json{{"prayers", {"dhuhr"}}, {"generation", generation}, {"locale", "en"}}));
  EXPECT_TRUE(t.shell.window("overlay")->state.visible);
  {
    auto scheduler = t.scheduler.lock();
    // windows()[1] is dhuhr. The scheduler's copy now has both marked and recorded set.
    EXPECT_TRUE(scheduler->windows()[1].marked);
    EXPECT_TRUE(scheduler->windows()[1].recorded);
    EXPECT_EQ(scheduler->showing().deadline(), kNow + 1800);
  }

  // A second press while the confirmation is up does nothing.
  t.clock.advance(1000);
  // 1000 ms later the confirmation is still up, so this press sends no second 'marked' and no
  // second 'records-changed'.
  mark_active_prayers(t.reminders);
  t.settle();
  EXPECT_EQ(t.events("marked").size(), 1u);
  EXPECT_EQ(t.events("records-changed").size(), 1u);

  t.advance(800);  // the confirmation's 1800 ms are over
  EXPECT_FALSE(t.shell.window("overlay")->state.visible);
  // Ending the confirmation at its deadline raises the generation by one.
  EXPECT_EQ(t.scheduler.lock()->showing().generation(), generation + 1);
  // Dhuhr is marked now and no other window is open.
  mark_active_prayers(t.reminders);
  t.settle();
  EXPECT_EQ(t.events("marked").size(), 1u);
  // Still one row: the last press wrote nothing.
  EXPECT_EQ(t.query("SELECT count(*) FROM prayer_log"), "1");
}

TEST_F(Marking, NothingToMarkDoesNothing) {
  // Three moments when mark_active_prayers must find nothing. The open window may not be among the
  // focus prayers, no window may be open, or the clock may sit exactly at asr's end, which does
  // not count as inside the window.
  const struct {
    const char* name;
    int64_t now;
    std::vector<std::string> focus;
  } cases[] = {
      {"dhuhr is not in focus", kNow, {"isha"}},
      {"between fajr and dhuhr", kNow - 60 * kMinute, {}},
      {"at the end of the last window", kNow + 350 * kMinute, {}},
  };
  for (const auto& c : cases) {
    t.clock.set(c.now);
    {
      auto scheduler = t.scheduler.lock();
      Options options = scheduler->options();
      options.focus_prayers = c.focus;
      // Installing the same windows again with the case's focus_prayers makes the focus apply to
      // the next press.
      scheduler->install_schedule(scheduler->windows(), std::move(options));
    }
    const uint64_t generation = t.scheduler.lock()->showing().generation();
    mark_active_prayers(t.reminders);
    t.settle();
    // An unchanged generation shows no showing was started.
    EXPECT_EQ(t.scheduler.lock()->showing().generation(), generation) << c.name;
  }
  EXPECT_EQ(t.query("SELECT count(*) FROM prayer_log"), "0");
  EXPECT_TRUE(t.shell.emitted().empty());
}

TEST_F(Marking, AnswersTheCatchUpQuestionOnShowWithoutDeferringIt) {
  // Two past windows of the previous day are offered as a catch-up question. The press must mark
  // these rather than the open dhuhr window.
  const std::vector<Window> offered = {
      make_window("2026-02-28", "fajr", kNow - 1800 * kMinute, kNow - 1700 * kMinute),
      make_window("2026-02-28", "asr", kNow - 1400 * kMinute, kNow - 1300 * kMinute)};
  // Opens a showing with a 20 s deadline, as the scheduler would, so show_catch_up has a current
  // generation.
  const uint64_t generation = t.scheduler.lock()->showing().start(kNow + 20000);
  show_catch_up(t.reminders, offered, "en", generation);

  mark_active_prayers(t.reminders);
  t.advance(1800);
  EXPECT_EQ(t.query("SELECT group_concat(date||':'||prayer||':'||status) FROM prayer_log"),
            "2026-02-28:fajr:on_time,2026-02-28:asr:on_time");
  const auto marked = t.events("marked");
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].payload["prayers"], Json::array({"fajr", "asr"}));
  EXPECT_TRUE(t.events("catch-up-deferred").empty());
  // The question counts as answered, so no deferral is sent or stored in meta.
  EXPECT_EQ(t.query("SELECT count(*) FROM meta WHERE key='catch_up_deferred_until'"), "0");
  // The open dhuhr window was not the target.
  EXPECT_FALSE(t.scheduler.lock()->windows()[1].marked);
}

TEST_F(Marking, AFailedWriteChangesNothing) {
  // With prayer_log gone the write fails. The generation, dhuhr's marked flag and the answered
  // state all stay as they were, and nothing is emitted.
  sql("DROP TABLE prayer_log");
  const uint64_t generation = t.scheduler.lock()->showing().generation();
  mark_active_prayers(t.reminders);
  t.settle();
  auto scheduler = t.scheduler.lock();
  EXPECT_EQ(scheduler->showing().generation(), generation);
  EXPECT_FALSE(scheduler->windows()[1].marked);
  EXPECT_FALSE(scheduler->showing().answered());
  EXPECT_TRUE(t.shell.emitted().empty());
}

}  // namespace
}  // namespace quorvel
