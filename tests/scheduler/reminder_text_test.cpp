#include "scheduler/reminder_text.h"

#include <gtest/gtest.h>

#include "support/schedule_fixtures.h"

namespace quorvel {
namespace {

using testing::at;
using testing::kMin;
using testing::make_window;

TEST(ReminderBody, FollowsTheKindAndWhereTheWindowStands) {
  const Window fajr =
      make_window("2025-03-07", "fajr", at("2025-03-07", 5), at("2025-03-07", 6, 30));
  const Window dhuhr =
      make_window("2025-03-07", "dhuhr", at("2025-03-07", 12), at("2025-03-07", 15, 30));
  const Window maghrib =
      make_window("2025-03-07", "maghrib", at("2025-03-07", 18), at("2025-03-07", 19, 20));
  const struct {
    const char* language;
    Window window;
    ReminderKind kind;
    int64_t now;
    std::string body;
  } cases[] = {
      {"en", fajr, ReminderKind::kPre, fajr.start - 10 * kMin, "Fajr in 10m"},
      {"en", fajr, ReminderKind::kPre, fajr.start - 10 * kMin + 1, "Fajr in 10m"},  // rounded up
      {"en", fajr, ReminderKind::kPre, fajr.start, "Did you pray Fajr? 1h 30m left"},
      {"en", fajr, ReminderKind::kStart, fajr.start, "Fajr time"},
      {"en", fajr, ReminderKind::kRepeat, fajr.start + 10 * kMin, "Did you pray Fajr? 1h 20m left"},
      {"en", fajr, ReminderKind::kClosing, fajr.end - 30 * kMin, "Only 30m left for Fajr"},
      {"en", dhuhr, ReminderKind::kJumuah, dhuhr.start - 30 * kMin, "Jumu’ah in 30m"},
      {"en", dhuhr, ReminderKind::kJumuah, dhuhr.start, "Jumu’ah time"},
      {"en", maghrib, ReminderKind::kIftar, maghrib.start - 10 * kMin, "Iftar in 10m"},
      {"en", maghrib, ReminderKind::kIftar, maghrib.start, "Time to break the fast"},
      {"en", maghrib, ReminderKind::kFasting, maghrib.start, "Did you fast today?"},
      {"de", dhuhr, ReminderKind::kStart, dhuhr.start, "Zeit für Dhuhr"},
      {"ar", fajr, ReminderKind::kStart, fajr.start, "حان وقت الفجر"},
      // Arabic counts in words, in the plural form of the number; one hour is
      // the word alone, and "و" joins hours and minutes.
      {"ar", fajr, ReminderKind::kPre, fajr.start - 5 * kMin, "بقي على الفجر ٥\u00a0دقائق"},
      {"ar", fajr, ReminderKind::kPre, fajr.start - 95 * kMin, "بقي على الفجر ساعة و٣٥\u00a0دقيقة"},
      {"ar", fajr, ReminderKind::kClosing, fajr.end - 20 * kMin,
       "بقيت ٢٠\u00a0دقيقة على خروج وقت الفجر"},
      {"fr", dhuhr, ReminderKind::kStart, dhuhr.start, "C’est l’heure du Dohr"},
      {"ru", fajr, ReminderKind::kStart, fajr.start, "Время намаза Фаджр"},
      // Urdu hours take their plural form from two on. Every language but
      // English keeps a no-break space between a number and its unit.
      {"ur", dhuhr, ReminderKind::kClosing, dhuhr.end - 150 * kMin,
       "ظہر کے وقت میں صرف 2\u00a0گھنٹے 30\u00a0منٹ باقی ہے"},
      {"ur", fajr, ReminderKind::kRepeat, fajr.start + 10 * kMin,
       "کیا آپ نے فجر پڑھ لی؟ 1\u00a0گھنٹہ 20\u00a0منٹ باقی"},
      {"ru", fajr, ReminderKind::kRepeat, fajr.start + 10 * kMin,
       "Вы совершили Фаджр? Осталось 1\u00a0ч 20\u00a0мин"},
      {"fr", fajr, ReminderKind::kClosing, fajr.end - 21 * kMin,
       "Plus que 21\u00a0min pour le Fajr"},
      // Persian names the prayer's call, not the "morning" that صبح alone is.
      {"fa", fajr, ReminderKind::kPre, fajr.start - 7 * kMin, "اذان صبح تا ۷\u00a0دقیقه دیگر"},
      {"ru", maghrib, ReminderKind::kIftar, maghrib.start, "Время ифтара"},
      {"tr", fajr, ReminderKind::kPre, fajr.start - 61 * kMin,
       "Sabah vaktine 1\u00a0sa 1\u00a0dk kaldı"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reminder_body(c.language, DueReminder{c.window, c.kind}, c.now), c.body)
        << c.language << " " << reminder_kind_text(c.kind) << " at " << c.now;
  }
}

TEST(TrayTooltip, NamesTheNextPrayerOrTheApplication) {
  Window asr = make_window("2025-03-07", "asr", at("2025-03-07", 15, 30), at("2025-03-07", 18));
  EXPECT_EQ(tray_tooltip_text("en", asr, "17:30"), "Asr at 17:30");
  asr.display_time = "3:30 PM";
  EXPECT_EQ(tray_tooltip_text("en", asr, "17:30"), "Asr at 3:30 PM");
  EXPECT_EQ(tray_tooltip_text("ar", make_window("2025-03-07", "fajr", 1, 2), "05:07"),
            "الفجر الساعة \u2068٠٥:٠٧\u2069");
  EXPECT_EQ(tray_tooltip_text("en", make_window("2025-03-07", "fajr", 1, 2), ""), "Fajr at ");
  EXPECT_EQ(tray_tooltip_text("de", std::nullopt, "12:00"), "Quorvel");
  // The time of day is written once, whatever the clock format brings.
  // In a right-to-left line the time is isolated, so that it reads in its
  // own order ("3:30 PM", never "PM 3:30").
  EXPECT_EQ(tray_tooltip_text("ur", asr, "17:30"), "عصر: \u20683:30 PM\u2069");
  EXPECT_EQ(tray_tooltip_text("bn", asr, "17:30"), "আসর: ৩:৩০ PM");
  // Right to left from the first letter, although the name is Latin.
  EXPECT_EQ(tray_tooltip_text("fa", std::nullopt, "12:00"), "\u200fQuorvel");
}

}  // namespace
}  // namespace quorvel
