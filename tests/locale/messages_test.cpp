#include "locale/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

TEST(ResolveLocale, TakesThePrimarySubtagWithoutRegardToCase) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"FA", "fa"},      {"fr-CA", "fr"}, {"AR-eg", "ar"}, {"ar_EG", "ar"}, {"bn", "bn"},
      {"zh-Hans", "en"}, {"-ar", "en"},   {"_ar", "en"},   {"pt-BR", "en"}, {"system", "en"},
      {"", "en"},        {"ara", "en"},   {"a", "en"},     {"ms-", "ms"}};
  for (const auto& [tag, code] : cases) EXPECT_EQ(resolve_locale(tag), code) << tag;
}

TEST(Translate, FallsBackToEnglishThenToTheKey) {
  // The Arabic title starts with a right-to-left mark before the Latin name.
  EXPECT_EQ(translate("ar", "native.title"), "\u200fQuorvel");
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
      {0, "0m"},
      {-5'000, "0m"},
      {1, "1m"},
      {60'000, "1m"},
      {60'001, "2m"},
      {3'540'000, "59m"},
      {3'540'001, "1h 0m"},
      {3'600'000, "1h 0m"},
      {5'400'000, "1h 30m"},
      {std::numeric_limits<int64_t>::min(), "0m"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(format_duration("en", ms), text) << ms;
  // The largest span neither overflows nor goes negative.
  EXPECT_EQ(format_duration("en", std::numeric_limits<int64_t>::max()).substr(0, 1), "2");
}

// U+00A0, the no-break space every language but English keeps between a
// number and its unit.
constexpr std::string_view kNbsp = "\u00a0";

std::string with_nbsp(std::string text) {
  for (size_t at = text.find('_'); at != std::string::npos; at = text.find('_', at)) {
    text.replace(at, 1, kNbsp);
  }
  return text;
}

TEST(FormatDuration, UsesTheUnitsAndDigitsOfTheLanguage) {
  // What notifications show; _ stands for the no-break space.
  const std::vector<std::tuple<std::string_view, int64_t, std::string>> cases = {
      {"ar", 5'400'000, "ساعة و٣٠_دقيقة"}, {"bn", 60'000, "১_মিনিট"},
      {"fr", 3'660'000, "1_h 1_min"},      {"de", 1'260'000, "21_min"},
      {"ru", 3'660'000, "1_ч 1_мин"},      {"tr", 3'660'000, "1_sa 1_dk"},
      {"id", 3'660'000, "1_jam 1_mnt"},    {"ms", 60'000, "1_min"},
      {"es", 3'660'000, "1_h 1_min"},      {"fa", 3'660'000, "۱_ساعت ۱_دقیقه"},
      {"en", 3'660'000, "1h 1m"},
  };
  for (const auto& [language, ms, text] : cases) {
    EXPECT_EQ(format_duration(language, ms), with_nbsp(text)) << language;
  }
  const std::string urdu = format_duration("ur", 5'400'000);
  EXPECT_EQ(urdu.substr(0, 1), "1");
  EXPECT_NE(urdu.find("30"), std::string::npos);
}

TEST(FormatDuration, ChoosesTheUrduHourByItsNumber) {
  // One hour is گھنٹہ, two and more گھنٹے; minutes do not change.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {3'600'000, "1_گھنٹہ 0_منٹ"},
      {5'220'000, "1_گھنٹہ 27_منٹ"},
      {7'200'000, "2_گھنٹے 0_منٹ"},
      {40'260'000, "11_گھنٹے 11_منٹ"},
      {60'000, "1_منٹ"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(format_duration("ur", ms), with_nbsp(text)) << ms;
}

TEST(FormatDuration, CountsInArabicAsItIsWritten) {
  // Each unit in the form of its number: one and two are said by the word
  // alone ("ساعة", "دقيقتان"), three to ten take the plural, eleven on and
  // zero the singular; hours and minutes are joined by "و".
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {60'000, "دقيقة"},
      {120'000, "دقيقتان"},
      {300'000, "٥_دقائق"},
      {1'200'000, "٢٠_دقيقة"},
      {3'660'000, "ساعة ودقيقة"},
      {5'700'000, "ساعة و٣٥_دقيقة"},
      {7'200'000, "ساعتان و٠_دقيقة"},
      {7'320'000, "ساعتان ودقيقتان"},
      {11'100'000, "٣_ساعات و٥_دقائق"},
      {40'260'000, "١١_ساعة و١١_دقيقة"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(format_duration("ar", ms), with_nbsp(text)) << ms;
}

TEST(PluralCategory, FollowsTheCardinalRulesOfEachLanguage) {
  // The categories the pages' plural rules give for these whole numbers.
  struct Case {
    std::string_view language;
    int64_t count;
    std::string_view category;
  };
  const std::vector<Case> cases = {
      {"en", 1, "one"},          {"en", 0, "other"},  {"en", 2, "other"},
      {"ur", 1, "one"},          {"ur", 11, "other"}, {"tr", 1, "one"},
      {"de", 21, "other"},       {"fa", 0, "one"},    {"fa", 1, "one"},
      {"fa", 2, "other"},        {"bn", 0, "one"},    {"bn", 5, "other"},
      {"fr", 0, "one"},          {"fr", 1, "one"},    {"fr", 2, "other"},
      {"fr", 1'000'000, "many"}, {"es", 0, "other"},  {"es", 1, "one"},
      {"es", 2'000'000, "many"}, {"ar", 0, "zero"},   {"ar", 1, "one"},
      {"ar", 2, "two"},          {"ar", 3, "few"},    {"ar", 110, "few"},
      {"ar", 11, "many"},        {"ar", 199, "many"}, {"ar", 100, "other"},
      {"ar", 102, "other"},      {"ru", 1, "one"},    {"ru", 21, "one"},
      {"ru", 11, "many"},        {"ru", 3, "few"},    {"ru", 13, "many"},
      {"ru", 24, "few"},         {"ru", 5, "many"},   {"ru", 0, "many"},
      {"id", 1, "other"},        {"ms", 1, "other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plural_category(c.language, c.count), c.category) << c.language << " " << c.count;
  }
}

TEST(SelectPlural, ReplacesTheFormsOverTheNameOnly) {
  const std::string text =
      "{n, plural, =0 {none} one {# day} other {# days}} {m, plural, other {x}}";
  EXPECT_EQ(select_plural("en", text, "n", 0), "none {m, plural, other {x}}");
  EXPECT_EQ(select_plural("en", text, "n", 1), "1 day {m, plural, other {x}}");
  EXPECT_EQ(select_plural("en", text, "n", 5), "5 days {m, plural, other {x}}");
  // No branch for the category: "other"; none at all: nothing.
  EXPECT_EQ(select_plural("ar", "{n, plural, one {a} other {b}}", "n", 3), "b");
  EXPECT_EQ(select_plural("ar", "{n, plural, one {a}}", "n", 3), "");
  // Not a plural form, or unbalanced: left as written.
  EXPECT_EQ(select_plural("en", "{n} and {n, plural, one {a}", "n", 1),
            "{n} and {n, plural, one {a}");
  EXPECT_EQ(select_plural("en", "plain", "n", 1), "plain");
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
