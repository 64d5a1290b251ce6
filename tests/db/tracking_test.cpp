#include "db/tracking.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

using testing::Json;

std::string read_error(const Json& value) {
  auto tracking = read_tracking(value);
  return tracking ? "" : tracking.error();
}

TEST(Tracking, ReaderFormsAndDefaults) {
  Json value = testing::tracking();
  value.erase("comebackShownThrough");
  auto read = read_tracking(value);
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->comeback_shown_through.has_value());

  Json day = testing::day("2026-03-01", 5, 1);
  day.erase("fast");
  day.erase("deletedAt");
  auto days = read_day_states(Json{{"2026-03-01", day}});
  ASSERT_TRUE(days) << days.error();
  EXPECT_FALSE(days->at("2026-03-01").fast.has_value());
  EXPECT_FALSE(days->at("2026-03-01").deleted_at.has_value());

  // The array form needs every field, the optional one included.
  EXPECT_EQ(read_error(Json::parse(R"([{}, [], false, null])")), "");
  EXPECT_NE(read_error(Json::parse(R"([{}, [], false])")).find("struct Tracking with 4 elements"),
            std::string::npos);
  EXPECT_NE(read_error(Json::parse(R"([{}, [], false, null, 1])")).find("4 elements"),
            std::string::npos);
  auto array_day = read_day_states(Json::parse(
      R"({"2026-03-01": ["0190a0b0-c0d0-7e0f-8a0b-000000000001", "2026-03-01", true, false,
           false, "fasted", true, 9, null]})"));
  ASSERT_TRUE(array_day) << array_day.error();
  EXPECT_TRUE(array_day->at("2026-03-01").on_break);
  EXPECT_EQ(array_day->at("2026-03-01").fast, "fasted");
}

TEST(Tracking, ReaderErrorsNameTheKeyOrKind) {
  struct Case {
    std::string name;
    Json value;
    std::string needle;
  };
  Json no_dismissed = testing::tracking();
  no_dismissed.erase("suggestionDismissed");
  Json fifth = testing::tracking();
  fifth["extra"] = 1;
  Json bad_amount =
      testing::tracking(Json::object(), Json::array({testing::qada("fajr", 1, 5, 1)}));
  bad_amount["qada"][0]["amount"] = 2.5;
  Json day_extra = testing::tracking(Json{{"2026-03-01", testing::day("2026-03-01", 5, 1)}});
  day_extra["days"]["2026-03-01"]["note"] = "x";
  Json day_missing = testing::tracking(Json{{"2026-03-01", testing::day("2026-03-01", 5, 1)}});
  day_missing["days"]["2026-03-01"].erase("break");
  Json big_time = testing::tracking(Json{{"2026-03-01", testing::day("2026-03-01", 5, 1)}});
  big_time["days"]["2026-03-01"]["updatedAt"] = Json::parse("9223372036854775808");
  const std::vector<Case> cases = {
      {"missing suggestionDismissed", no_dismissed, "`suggestionDismissed`"},
      {"fifth key", fifth, "unknown field `extra`"},
      {"fraction amount", bad_amount, "`amount`"},
      {"unknown day key", day_extra, "unknown field `note`"},
      {"day without break", day_missing, "missing field `break`"},
      {"2^63 time", big_time, "`updatedAt`"},
      {"not a struct", Json("x"), "struct Tracking"},
      {"days as list", testing::tracking(Json::array()), "a map"},
      {"qada as map", testing::tracking(Json::object(), Json::object()), "a sequence"},
      {"day as number", testing::tracking(Json{{"2026-03-01", 3}}), "struct DayState"},
  };
  for (const auto& c : cases) {
    const std::string error = read_error(c.value);
    EXPECT_NE(error.find(c.needle), std::string::npos) << c.name << ": " << error;
  }
}

// The checks after reading, case by case, are in the table that the pages'
// tests share (tests/shared/native-checks.json).

TEST(Tracking, StoredTextsFollowRecordOrder) {
  auto days = read_day_states(Json{{"2026-03-01", testing::day("2026-03-01", 7, 1, "fasted")}});
  ASSERT_TRUE(days);
  EXPECT_EQ(day_state_json_text(days->at("2026-03-01")),
            R"({"id":"0190a0b0-c0d0-7e0f-8a0b-000000000001","date":"2026-03-01","break":false,)"
            R"("travel":true,"illness":false,"fast":"fasted","taraweeh":false,"updatedAt":7,)"
            R"("deletedAt":null})");
  QadaEvent event{testing::uuid(2), "isha", -3, 11, 10};
  EXPECT_EQ(qada_event_json_text(event),
            R"({"id":"0190a0b0-c0d0-7e0f-8a0b-000000000002","prayer":"isha","amount":-3,)"
            R"("updatedAt":11,"deletedAt":10})");
  Tracking tracking;
  tracking.suggestion_dismissed = true;
  tracking.comeback_shown_through = "2026-03-01";
  EXPECT_EQ(tracking_preferences_json_text(tracking),
            R"({"comebackShownThrough":"2026-03-01","suggestionDismissed":true})");
}

}  // namespace
}  // namespace quorvel
