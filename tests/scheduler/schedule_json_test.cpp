#include "scheduler/schedule_json.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Json = nlohmann::json;

TEST(DecodeWindow, ReadsEveryFieldAndKeepsTheLastOfARepeatedKey) {
  const auto window = decode_window(Json::parse(R"({
    "date": "2025-03-01", "prayer": "fajr", "start": 1, "start": 1000,
    "displayTime": "05:12", "end": 2000, "marked": true, "ramadan": true,
    "recorded": true, "fastRecorded": true, "fasting": true, "extra": [1, 2]})"));
  ASSERT_TRUE(window.ok()) << window.error();
  Window expected{"2025-03-01", "fajr", 1000, "05:12", 2000, true, true, true, true, true};
  EXPECT_EQ(*window, expected);
}

TEST(DecodeWindow, OptionalFieldsTakeTheirDefaults) {
  const auto window = decode_window(
      Json::parse(R"({"date":"2025-03-01","prayer":"asr","start":1,"end":2,"marked":false})"));
  ASSERT_TRUE(window.ok()) << window.error();
  EXPECT_EQ(window->display_time, "");
  EXPECT_FALSE(window->ramadan || window->recorded || window->fast_recorded || window->fasting);
}

TEST(DecodeWindow, AnArrayOfSixToTenValuesFillsTheFieldsInOrder) {
  const auto six = decode_window(Json::parse(R"(["2025-03-01","isha",10,"20:01",20,true])"));
  ASSERT_TRUE(six.ok()) << six.error();
  EXPECT_EQ(*six, (Window{"2025-03-01", "isha", 10, "20:01", 20, true}));

  const auto ten =
      decode_window(Json::parse(R"(["2025-03-01","isha",10,"",20,false,true,false,true,false])"));
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_TRUE(ten->ramadan);
  EXPECT_TRUE(ten->fast_recorded);
  EXPECT_FALSE(ten->recorded);
}

TEST(DecodeWindow, RefusesWhatIsNotStrictlyTheRightType) {
  const std::string base = R"("date":"2025-03-01","prayer":"fajr","end":2,"marked":false)";
  const struct {
    const char* name;
    std::string text;
    const char* error_part;
  } cases[] = {
      {"fraction", "{" + base + R"(,"start":5.0})", "expected i64"},
      {"exponent", "{" + base + R"(,"start":5e0})", "expected i64"},
      {"beyond 64 bits", "{" + base + R"(,"start":9223372036854775808})", "expected i64"},
      {"text for an integer", "{" + base + R"(,"start":"5"})", "expected i64"},
      {"null start", "{" + base + R"(,"start":null})", "expected i64"},
      {"null optional text", "{" + base + R"(,"start":1,"displayTime":null})", "expected a string"},
      {"number for a flag", "{" + base + R"(,"start":1,"ramadan":0})", "expected a boolean"},
      {"null optional flag", "{" + base + R"(,"start":1,"fasting":null})", "expected a boolean"},
      {"missing marked", R"({"date":"2025-03-01","prayer":"fajr","start":1,"end":2})",
       "missing field `marked`"},
      {"a text", R"("fajr")", "expected struct Window"},
      {"null", "null", "expected struct Window"},
      {"array of five", R"(["2025-03-01","isha",10,"",20])", "struct Window with 10 elements"},
      {"array of eleven", R"(["2025-03-01","isha",10,"",20,false,false,false,false,false,false])",
       "struct Window with 10 elements"},
      {"array with a wrong type", R"(["2025-03-01","isha",10,"",20,"no"])", "expected a boolean"},
  };
  for (const auto& c : cases) {
    const auto window = decode_window(Json::parse(c.text));
    ASSERT_FALSE(window.ok()) << c.name;
    EXPECT_NE(window.error().find(c.error_part), std::string::npos)
        << c.name << ": " << window.error();
  }
}

TEST(DecodeWindow, KeepsTheExtremesOfSignedSixtyFourBits) {
  const auto window =
      decode_window(Json::parse(R"(["d","p",-9223372036854775808,"",9223372036854775807,false])"));
  ASSERT_TRUE(window.ok()) << window.error();
  EXPECT_EQ(window->start, INT64_MIN);
  EXPECT_EQ(window->end, INT64_MAX);
}

TEST(DecodeWindows, NeedsAnArrayAndStopsAtTheFirstBadEntry) {
  EXPECT_FALSE(decode_windows(Json::object()).ok());
  const auto bad =
      decode_windows(Json::parse(R"([["2025-03-01","isha",10,"",20,false], {"date":"x"}])"));
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("missing field"), std::string::npos);
  const auto empty = decode_windows(Json::array());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(DecodeOptions, AbsentKeysTakeTheDefaults) {
  const auto options = decode_options(Json::parse(R"({"locale":"fr","unknown":null})"));
  ASSERT_TRUE(options.ok()) << options.error();
  Options expected = default_options();
  expected.locale = "fr";
  EXPECT_EQ(*options, expected);
}

TEST(DecodeOptions, ReadsEveryKeyFromAnObjectOrAnArray) {
  Options expected;
  expected.locale = "ar";
  expected.catch_up_deferred_until = 7000;
  expected.pre_reminder = 10;
  expected.closing_warning = false;
  expected.sound = false;
  expected.focus_prayers = {"fajr", "isha"};
  expected.jumuah_reminder = true;
  expected.jumuah_minutes = 45;
  expected.pre_iftar_reminder = true;
  expected.pre_iftar_minutes = 15;

  const auto object = decode_options(Json::parse(R"({
    "locale":"ar","catchUpDeferredUntil":7000,"preReminder":10,"closingWarning":false,
    "sound":false,"focusPrayers":["fajr","isha"],"jumuahReminder":true,"jumuahMinutes":45,
    "preIftarReminder":true,"preIftarMinutes":15})"));
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(*object, expected);

  const auto array =
      decode_options(Json::parse(R"(["ar",7000,10,false,false,["fajr","isha"],true,45,true,15])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(*array, expected);

  const auto short_array = decode_options(Json::parse(R"(["de",5])"));
  ASSERT_TRUE(short_array.ok()) << short_array.error();
  EXPECT_EQ(short_array->catch_up_deferred_until, 5);
  EXPECT_EQ(short_array->jumuah_minutes, 30);
}

TEST(DecodeOptions, RefusesWrongTypesAndShapes) {
  const struct {
    const char* text;
    const char* error_part;
  } cases[] = {
      {R"({"preReminder":10.0})", "expected i64"},
      {R"({"catchUpDeferredUntil":1e3})", "expected i64"},
      {R"({"sound":null})", "expected a boolean"},
      {R"({"focusPrayers":"fajr"})", "expected a sequence"},
      {R"({"focusPrayers":["fajr",1]})", "expected a string"},
      {R"({"locale":null})", "expected a string"},
      {R"(["en",0,0,true,true,[],false,30,false,10,"more"])", "struct Options"},
      {R"(true)", "expected struct Options"},
  };
  for (const auto& c : cases) {
    const auto options = decode_options(Json::parse(c.text));
    ASSERT_FALSE(options.ok()) << c.text;
    EXPECT_NE(options.error().find(c.error_part), std::string::npos)
        << c.text << ": " << options.error();
  }
}

TEST(WindowJson, WritesTheTenMembersThatDecodeBack) {
  const Window window{"2025-03-01", "maghrib", 1000, "18:02", 2000, false, true, false, true, true};
  const Json json = window_json(window);
  EXPECT_EQ(json.size(), 10u);
  EXPECT_EQ(json.dump(),
            R"({"date":"2025-03-01","displayTime":"18:02","end":2000,"fastRecorded":true,)"
            R"("fasting":true,"marked":false,"prayer":"maghrib","ramadan":true,)"
            R"("recorded":false,"start":1000})");
  const auto back = decode_window(json);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, window);
}

}  // namespace
}  // namespace quorvel
