#include "scheduler/reminders.h"

#include <gtest/gtest.h>

#include "support/schedule_fixtures.h"

namespace quorvel {
namespace {

using testing::at;
using testing::kMin;
using testing::make_window;

// 2025-03-07 is a Friday.
const int64_t kFajrStart = at("2025-03-07", 5);
const int64_t kFajrEnd = at("2025-03-07", 6, 30);
const int64_t kDhuhrStart = at("2025-03-07", 12);
const int64_t kMaghribStart = at("2025-03-07", 18);

Window fajr() { return make_window("2025-03-07", "fajr", kFajrStart, kFajrEnd); }
Window dhuhr(std::string date = "2025-03-07") {
  return make_window(std::move(date), "dhuhr", kDhuhrStart, kDhuhrStart + 180 * kMin);
}
Window maghrib() {
  return make_window("2025-03-07", "maghrib", kMaghribStart, kMaghribStart + 80 * kMin);
}

std::string repeat_key(const Window& w, int64_t offset) {
  return w.key() + ":repeat:" + std::to_string(w.start + offset);
}

struct Case {
  const char* name;
  std::vector<Window> windows;
  Options options;
  std::set<std::string> fired_before;
  int64_t now;
  std::vector<std::pair<std::string, ReminderKind>> due;  // window key, kind
  std::set<std::string> fired_after;
};

Options with(std::function<void(Options&)> change) {
  Options options = default_options();
  change(options);
  return options;
}

Window changed(Window window, std::function<void(Window&)> change) {
  change(window);
  return window;
}

TEST(BuildReminders, Table) {
  const Window f = fajr();
  const std::string fk = f.key();
  const Window m = maghrib();
  const std::string mk = m.key();
  const Window d = dhuhr();
  const std::string dk = d.key();
  // 85 minutes: the 60-minute repeat lies exactly 5 minutes after the closing
  // warning begins.
  const Window w85 =
      make_window("2025-03-07", "asr", at("2025-03-07", 15), at("2025-03-07", 16, 25));
  const std::string k85 = w85.key();

  const std::vector<Case> cases = {
      {"before the start nothing", {f}, {}, {}, kFajrStart - 1, {}, {}},
      {"at the start", {f}, {}, {}, kFajrStart, {{fk, ReminderKind::kStart}}, {fk + ":start"}},
      {"start fires once", {f}, {}, {fk + ":start"}, kFajrStart + 1, {}, {fk + ":start"}},
      {"at the end nothing", {f}, {}, {}, kFajrEnd, {}, {}},
      {"pre reminder ten minutes before",
       {f},
       with([](Options& o) { o.pre_reminder = 10; }),
       {},
       kFajrStart - 10 * kMin,
       {{fk, ReminderKind::kPre}},
       {fk + ":pre"}},
      {"pre reminder ends at the start",
       {f},
       with([](Options& o) { o.pre_reminder = 10; }),
       {},
       kFajrStart,
       {{fk, ReminderKind::kStart}},
       {fk + ":start"}},
      {"no pre reminder at zero minutes", {f}, {}, {}, kFajrStart - 1 * kMin, {}, {}},
      {"closing warning 30 minutes before the end",
       {f},
       {},
       {fk + ":start"},
       kFajrEnd - 30 * kMin,
       {{fk, ReminderKind::kClosing}},
       {fk + ":start", fk + ":closing"}},
      {"with the closing warning off the 60-minute repeat comes instead",
       {f},
       with([](Options& o) { o.closing_warning = false; }),
       {fk + ":start"},
       kFajrEnd - 30 * kMin,
       {{fk, ReminderKind::kRepeat}},
       {fk + ":start", repeat_key(f, 60 * kMin)}},
      {"a window of exactly 30 minutes gets no closing warning",
       {make_window("2025-03-07", "isha", kFajrStart, kFajrStart + 30 * kMin)},
       {},
       {"2025-03-07:isha:start"},
       kFajrStart + 1,
       {},
       {"2025-03-07:isha:start"}},
      {"one of 30 minutes and 1 ms gets it",
       {make_window("2025-03-07", "isha", kFajrStart, kFajrStart + 30 * kMin + 1)},
       {},
       {"2025-03-07:isha:start"},
       kFajrStart + 1,
       {{"2025-03-07:isha", ReminderKind::kClosing}},
       {"2025-03-07:isha:start", "2025-03-07:isha:closing"}},
      {"ten-minute repeat",
       {f},
       {},
       {fk + ":start"},
       kFajrStart + 10 * kMin,
       {{fk, ReminderKind::kRepeat}},
       {fk + ":start", repeat_key(f, 10 * kMin)}},
      {"ten-minute repeat valid until the thirty-minute one",
       {f},
       {},
       {fk + ":start"},
       kFajrStart + 30 * kMin - 1,
       {{fk, ReminderKind::kRepeat}},
       {fk + ":start", repeat_key(f, 10 * kMin)}},
      {"a skipped repeat is not shown, the reached one is",
       {f},
       {},
       {fk + ":start"},
       kFajrStart + 30 * kMin,
       {{fk, ReminderKind::kRepeat}},
       {fk + ":start", repeat_key(f, 30 * kMin)}},
      {"the 60-minute repeat gives way to a closing warning 5 minutes before it",
       {w85},
       {},
       {k85 + ":start", k85 + ":closing"},
       w85.start + 60 * kMin,
       {},
       {k85 + ":start", k85 + ":closing"}},
      {"the 30-minute repeat of that window still comes",
       {w85},
       {},
       {k85 + ":start"},
       w85.start + 30 * kMin,
       {{k85, ReminderKind::kRepeat}},
       {k85 + ":start", repeat_key(w85, 30 * kMin)}},
      {"without the closing warning the 60-minute repeat comes, valid to the end",
       {w85},
       with([](Options& o) { o.closing_warning = false; }),
       {k85 + ":start"},
       w85.end - 1,
       {{k85, ReminderKind::kRepeat}},
       {k85 + ":start", repeat_key(w85, 60 * kMin)}},
      {"starting 20 minutes before the end shows only the start",
       {d},
       {},
       {},
       d.end - 20 * kMin,
       {{dk, ReminderKind::kStart}},
       {dk + ":start", dk + ":closing", repeat_key(d, 60 * kMin)}},
      {"a marked window reminds of nothing",
       {changed(f, [](Window& w) { w.marked = true; })},
       with([](Options& o) { o.pre_reminder = 10; }),
       {},
       kFajrStart,
       {},
       {}},
      {"out of focus reminds of nothing",
       {f},
       with([](Options& o) { o.focus_prayers = {"isha"}; }),
       {},
       kFajrStart,
       {},
       {}},
      {"in focus",
       {f},
       with([](Options& o) {
         o.focus_prayers = {"isha", "fajr"};
       }),
       {},
       kFajrStart,
       {{fk, ReminderKind::kStart}},
       {fk + ":start"}},
      {"fasting question wins over the start",
       {changed(m, [](Window& w) { w.ramadan = true; })},
       {},
       {},
       kMaghribStart,
       {{mk, ReminderKind::kFasting}},
       {mk + ":fasting", mk + ":start"}},
      {"fasting question also for a marked window out of focus",
       {changed(m,
                [](Window& w) {
                  w.ramadan = true;
                  w.marked = true;
                })},
       with([](Options& o) { o.focus_prayers = {"fajr"}; }),
       {},
       kMaghribStart + 5 * kMin,
       {{mk, ReminderKind::kFasting}},
       {mk + ":fasting"}},
      {"no fasting question once the fast is answered",
       {changed(m,
                [](Window& w) {
                  w.ramadan = true;
                  w.fast_recorded = true;
                })},
       {},
       {mk + ":start"},
       kMaghribStart + 1,
       {},
       {mk + ":start"}},
      {"iftar replaces the start on a fasting day",
       {changed(m,
                [](Window& w) {
                  w.fasting = true;
                  w.fast_recorded = true;
                })},
       {},
       {},
       kMaghribStart,
       {{mk, ReminderKind::kIftar}},
       {mk + ":iftar-start", mk + ":start"}},
      {"iftar at maghrib also when marked and out of focus",
       {changed(m,
                [](Window& w) {
                  w.fasting = true;
                  w.fast_recorded = true;
                  w.marked = true;
                })},
       with([](Options& o) { o.focus_prayers = {"fajr"}; }),
       {},
       kMaghribStart,
       {{mk, ReminderKind::kIftar}},
       {mk + ":iftar-start"}},
      {"the question wins over iftar when both are due",
       {changed(m,
                [](Window& w) {
                  w.fasting = true;
                  w.ramadan = true;
                })},
       {},
       {},
       kMaghribStart,
       {{mk, ReminderKind::kFasting}},
       {mk + ":fasting", mk + ":iftar-start", mk + ":start"}},
      {"pre-iftar on a Ramadan day",
       {changed(m, [](Window& w) { w.ramadan = true; })},
       with([](Options& o) { o.pre_iftar_reminder = true; }),
       {},
       kMaghribStart - 10 * kMin,
       {{mk, ReminderKind::kIftar}},
       {mk + ":iftar"}},
      {"pre-iftar on a voluntary fast",
       {changed(m,
                [](Window& w) {
                  w.fasting = true;
                  w.fast_recorded = true;
                })},
       with([](Options& o) {
         o.pre_iftar_reminder = true;
         o.pre_iftar_minutes = 20;
       }),
       {},
       kMaghribStart - 20 * kMin,
       {{mk, ReminderKind::kIftar}},
       {mk + ":iftar"}},
      {"no pre-iftar on an ordinary day",
       {m},
       with([](Options& o) { o.pre_iftar_reminder = true; }),
       {},
       kMaghribStart - 5 * kMin,
       {},
       {}},
      {"pre-iftar wins over the pre reminder",
       {changed(m, [](Window& w) { w.ramadan = true; })},
       with([](Options& o) {
         o.pre_iftar_reminder = true;
         o.pre_reminder = 10;
       }),
       {},
       kMaghribStart - 5 * kMin,
       {{mk, ReminderKind::kIftar}},
       {mk + ":iftar", mk + ":pre"}},
      {"zero pre-iftar minutes is never due",
       {changed(m,
                [](Window& w) {
                  w.ramadan = true;
                  w.fast_recorded = true;
                })},
       with([](Options& o) {
         o.pre_iftar_reminder = true;
         o.pre_iftar_minutes = 0;
       }),
       {},
       kMaghribStart,
       {{mk, ReminderKind::kStart}},
       {mk + ":start"}},
      {"jumuah on a Friday",
       {d},
       with([](Options& o) { o.jumuah_reminder = true; }),
       {},
       kDhuhrStart - 30 * kMin,
       {{dk, ReminderKind::kJumuah}},
       {dk + ":jumuah"}},
      {"jumuah ends at the start",
       {d},
       with([](Options& o) { o.jumuah_reminder = true; }),
       {},
       kDhuhrStart,
       {{dk, ReminderKind::kStart}},
       {dk + ":start"}},
      {"no jumuah on a Thursday",
       {dhuhr("2025-03-06")},
       with([](Options& o) { o.jumuah_reminder = true; }),
       {},
       kDhuhrStart - 10 * kMin,
       {},
       {}},
      {"no jumuah for an unreadable date",
       {dhuhr("07/03/2025")},
       with([](Options& o) { o.jumuah_reminder = true; }),
       {},
       kDhuhrStart - 10 * kMin,
       {},
       {}},
      {"jumuah off", {d}, {}, {}, kDhuhrStart - 10 * kMin, {}, {}},
      {"zero jumuah minutes is never due",
       {d},
       with([](Options& o) {
         o.jumuah_reminder = true;
         o.jumuah_minutes = 0;
       }),
       {},
       kDhuhrStart,
       {{dk, ReminderKind::kStart}},
       {dk + ":start"}},
      {"jumuah wins over the pre reminder",
       {d},
       with([](Options& o) {
         o.jumuah_reminder = true;
         o.pre_reminder = 5;
       }),
       {},
       kDhuhrStart - 5 * kMin,
       {{dk, ReminderKind::kJumuah}},
       {dk + ":pre", dk + ":jumuah"}},
      {"windows due together come by rank, then in schedule order",
       {make_window("2025-03-07", "asr", kMaghribStart - 5 * kMin, kMaghribStart + 60 * kMin),
        changed(m, [](Window& w) { w.ramadan = true; }),
        make_window("2025-03-08", "fajr", kMaghribStart, kMaghribStart + 60 * kMin)},
       {},
       {"2025-03-07:asr:start"},
       kMaghribStart,
       {{mk, ReminderKind::kFasting}, {"2025-03-08:fajr", ReminderKind::kStart}},
       {"2025-03-07:asr:start", mk + ":fasting", mk + ":start", "2025-03-08:fajr:start"}},
      {"the same key twice in one schedule fires once",
       {f, f},
       {},
       {},
       kFajrStart,
       {{fk, ReminderKind::kStart}},
       {fk + ":start"}},
  };

  for (const Case& c : cases) {
    Scheduler scheduler;
    scheduler.install_schedule(c.windows, c.options);
    scheduler.restore_fired(c.fired_before);
    std::vector<std::string> inserted;
    const auto due = scheduler_build_reminders(scheduler, c.now, &inserted);
    std::vector<std::pair<std::string, ReminderKind>> got;
    for (const DueReminder& reminder : due) got.emplace_back(reminder.window.key(), reminder.kind);
    EXPECT_EQ(got, c.due) << c.name;
    EXPECT_EQ(scheduler.fired(), c.fired_after) << c.name;
    EXPECT_EQ(inserted.size(), c.fired_after.size() - c.fired_before.size()) << c.name;
  }
}

TEST(BuildReminders, ReturnsACopyOfTheWindowAndNothingTheSecondTime) {
  Scheduler scheduler;
  Window window = fajr();
  window.display_time = "05:00";
  window.recorded = true;
  scheduler.install_schedule({window}, default_options());
  const auto first = scheduler_build_reminders(scheduler, kFajrStart + 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].window, window);
  EXPECT_TRUE(scheduler_build_reminders(scheduler, kFajrStart + 1).empty());
}

TEST(BuildReminders, EachRepeatHasItsOwnKey) {
  Scheduler scheduler;
  Options options;
  options.closing_warning = false;
  scheduler.install_schedule(
      {make_window("2025-03-07", "isha", kFajrStart, kFajrStart + 120 * kMin)}, options);
  std::vector<ReminderKind> kinds;
  for (const int64_t minute : {0, 10, 11, 30, 45, 60, 119}) {
    for (const auto& reminder : scheduler_build_reminders(scheduler, kFajrStart + minute * kMin)) {
      kinds.push_back(reminder.kind);
    }
  }
  EXPECT_EQ(kinds, (std::vector<ReminderKind>{ReminderKind::kStart, ReminderKind::kRepeat,
                                              ReminderKind::kRepeat, ReminderKind::kRepeat}));
}

TEST(ReminderKind, RanksAndTexts) {
  EXPECT_TRUE(reminder_kind_less(ReminderKind::kFasting, ReminderKind::kIftar));
  EXPECT_TRUE(reminder_kind_less(ReminderKind::kJumuah, ReminderKind::kStart));
  EXPECT_FALSE(reminder_kind_less(ReminderKind::kIftar, ReminderKind::kJumuah));
  EXPECT_FALSE(reminder_kind_less(ReminderKind::kPre, ReminderKind::kRepeat));
  EXPECT_EQ(reminder_kind_text(ReminderKind::kClosing), "closing");
  EXPECT_EQ(reminder_kind_text(ReminderKind::kFasting), "fasting");
}

}  // namespace
}  // namespace quorvel
