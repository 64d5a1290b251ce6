#include "locale/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

TEST(ResolveLocale, TakesThePrimarySubtagWithoutRegardToCase) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"FA", "fa"},      {"fr-CA", "fr"}, {"AR-eg", "ar"}, {"ar_EG", "ar"},  {"bn", "bn"},
      {"zh-Hans", "en"}, {"-ar", "en"},   {"_ar", "en"},   {"pt-BR", "en"}, {"system", "en"},
      {"", "en"},        {"ara", "en"},   {"a", "en"},     {"ms-", "ms"}};
  for (const auto& [tag, code] : cases) EXPECT_EQ(resolve_locale(tag), code) << tag;
}

TEST(Translate, FallsBackToEnglishThenToTheKey) {
  EXPECT_EQ(translate("ar", "native.title"), "Quorvel");
  EXPECT_EQ(translate("xx", "overlay.mark"), "Mark prayed");
  EXPECT_EQ(translate("de", "no.such.key"), "no.such.key");
  EXPECT_EQ(translate("", "native.quit"), "Quit");
  EXPECT_EQ(translate("fr-FR", "native.quit"), translate("fr", "native.quit"));
  EXPECT_NE(translate("fr", "native.quit"), "Quit");
}

TEST(Translate, SubstitutesArgumentsInOrder) {
  EXPECT_EQ(translate("en", "native.next", {{"prayer", "Asr"}, {"time", "15:42"}}), "Asr at 15:42");
  EXPECT_EQ(translate("en", "native.next", {{"prayer", "Asr"}}), "Asr at {time}");
  // Every occurrence is replaced, and a value is not scanned again.
  EXPECT_EQ(translate("en", "overlay.question", {{"prayer", "{time}"}, {"time", "5m"}}),
            "Did you pray 5m? 5m left");
  EXPECT_EQ(translate("en", "overlay.question", {{"time", "{prayer}"}, {"prayer", "Isha"}}),
            "Did you pray Isha? Isha left");
  EXPECT_EQ(translate("en", "no.{x}", {{"x", "y"}}), "no.y");
  // Plural forms are not evaluated.
  EXPECT_EQ(translate("en", "history.days", {{"count", "2"}}),
            "{count, plural, one {# day} other {# days}}");
}

TEST(LocalizeDigits, WritesTheDigitsOfArabicPersianAndBengali) {
  EXPECT_EQ(localize_digits("ar", "0123456789:x"), "٠١٢٣٤٥٦٧٨٩:x");
  EXPECT_EQ(localize_digits("fa-IR", "0123456789"), "۰۱۲۳۴۵۶۷۸۹");
  EXPECT_EQ(localize_digits("bn", "0123456789"), "০১২৩৪৫৬৭৮৯");
  EXPECT_EQ(localize_digits("ur", "0123456789"), "0123456789");
  EXPECT_EQ(localize_digits("en", "15:42"), "15:42");
}

TEST(FormatDuration, RoundsUpToWholeMinutes) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0m"},          {-5'000, "0m"},          {1, "1m"},
      {60'000, "1m"},     {60'001, "2m"},          {3'540'000, "59m"},
      {3'540'001, "1h 0m"}, {3'600'000, "1h 0m"},  {5'400'000, "1h 30m"},
      {std::numeric_limits<int64_t>::min(), "0m"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(format_duration("en", ms), text) << ms;
  // The largest span neither overflows nor goes negative.
  EXPECT_EQ(format_duration("en", std::numeric_limits<int64_t>::max()).substr(0, 1), "2");
}

TEST(FormatDuration, UsesTheUnitsAndDigitsOfTheLanguage) {
  EXPECT_EQ(format_duration("ar", 5'400'000), "١س ٣٠د");
  EXPECT_EQ(format_duration("bn", 60'000), "১মি");
  const std::string urdu = format_duration("ur", 5'400'000);
  EXPECT_EQ(urdu.substr(0, 1), "1");
  EXPECT_NE(urdu.find("30"), std::string::npos);
}

TEST(Translate, IsSafeWhenManyThreadsLookUpFirst) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] { results[i] = translate("tr", "native.quit"); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
}

}  // namespace
}  // namespace quorvel
