#include "db/validation.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/stored_state.h"

namespace quorvel {
namespace {

using testing::Json;

// The text a check yields: "" when it passes.
std::string outcome(const Status& status) { return status ? "" : status.error(); }

struct Case {
  std::string name;
  std::function<void(Json&)> change;
  std::string expected;
};

std::string repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(Validation, PlaceCases) {
  const std::string astral = "\xF0\x9F\x95\x8C";  // U+1F54C, two UTF-16 units
  const std::vector<Case> cases = {
      {"valid", [](Json&) {}, ""},
      {"null", [](Json& p) { p = nullptr; }, ""},
      {"string", [](Json& p) { p = "London"; }, "Invalid object"},
      {"ninth key", [](Json& p) { p["extra"] = 1; }, "Invalid fields"},
      {"missing key", [](Json& p) { p.erase("detail"); }, "Invalid fields"},
      {"name 200", [](Json& p) { p["name"] = std::string(200, 'a'); }, ""},
      {"name 201", [](Json& p) { p["name"] = std::string(201, 'a'); }, "Invalid place"},
      {"name 100 astral", [&](Json& p) { p["name"] = repeat(astral, 100); }, ""},
      {"name 101 astral", [&](Json& p) { p["name"] = repeat(astral, 101); }, "Invalid place"},
      {"name with tab", [](Json& p) { p["name"] = "Lon\tdon"; }, "Invalid place"},
      {"name with newline", [](Json& p) { p["name"] = "Lon\ndon"; }, "Invalid place"},
      {"name with DEL",
       [](Json& p) {
         p["name"] =
             "Lon\x7F"
             "don";
       },
       ""},
      {"empty name", [](Json& p) { p["name"] = ""; }, "Invalid place"},
      {"empty detail", [](Json& p) { p["detail"] = ""; }, ""},
      {"lower country", [](Json& p) { p["countryCode"] = "gb"; }, "Invalid place"},
      {"three letters", [](Json& p) { p["countryCode"] = "GBR"; }, "Invalid place"},
      {"latitude 90", [](Json& p) { p["latitude"] = 90; }, ""},
      {"latitude 90.0001", [](Json& p) { p["latitude"] = 90.0001; }, "Invalid place"},
      {"latitude integer", [](Json& p) { p["latitude"] = 45; }, ""},
      {"longitude -180", [](Json& p) { p["longitude"] = -180.0; }, ""},
      {"longitude text", [](Json& p) { p["longitude"] = "1"; }, "Invalid place"},
      {"id 2^53-1", [](Json& p) { p["id"] = 9007199254740991; }, ""},
      {"id 2^53", [](Json& p) { p["id"] = 9007199254740992; }, "Invalid place"},
      {"id float", [](Json& p) { p["id"] = 5.0; }, "Invalid place"},
      {"method null", [](Json& p) { p["method"] = nullptr; }, "Invalid place"},
      {"unknown method", [](Json& p) { p["method"] = "mars"; }, "Invalid place"},
      {"timezone 101", [](Json& p) { p["timezone"] = std::string(101, 'z'); }, "Invalid place"},
  };
  for (const auto& c : cases) {
    Json value = testing::place();
    c.change(value);
    EXPECT_EQ(outcome(validate_place(value)), c.expected) << c.name;
  }
}

TEST(Validation, SettingsCases) {
  const std::vector<Case> cases = {
      {"valid", [](Json&) {}, ""},
      {"null", [](Json& s) { s = nullptr; }, "Invalid object"},
      {"unknown key", [](Json& s) { s["volume"] = 3; }, "Invalid fields"},
      {"missing sound", [](Json& s) { s.erase("sound"); }, "Invalid fields"},
      {"all optional keys",
       [](Json& s) {
         s["automaticUpdates"] = false;
         s["breakEnabled"] = true;
         s["pauseOnBreak"] = true;
         s["travelHints"] = true;
         s["qadaEnabled"] = true;
         s["jumuahReminder"] = true;
         s["preIftarReminder"] = true;
         s["taraweehEnabled"] = true;
         s["focusPrayers"] = Json::array({"fajr", "isha"});
         s["jumuahMinutes"] = 120;
         s["preIftarMinutes"] = 1;
         s["ramadan"] = "auto";
         s["hijriOffset"] = -2;
         s["hijriAdjustment"] = 1;
         s["locale"] = "bn";
         s["theme"] = "dark";
         s["catchUpDeferredUntil"] = 253402300799999;
       },
       ""},
      {"preReminder 5", [](Json& s) { s["preReminder"] = 5; }, ""},
      {"preReminder 5.0", [](Json& s) { s["preReminder"] = 5.0; }, "Invalid settings"},
      {"preReminder 7", [](Json& s) { s["preReminder"] = 7; }, "Invalid settings"},
      {"sound number", [](Json& s) { s["sound"] = 1; }, "Invalid settings"},
      {"optional flag null", [](Json& s) { s["qadaEnabled"] = nullptr; }, "Invalid settings"},
      {"method known", [](Json& s) { s["method"] = "karachi"; }, ""},
      {"method unknown", [](Json& s) { s["method"] = "Karachi"; }, "Invalid settings"},
      {"locale en-XA", [](Json& s) { s["locale"] = "en-XA"; },
       "Invalid display or catch-up settings"},
      {"locale null", [](Json& s) { s["locale"] = nullptr; },
       "Invalid display or catch-up settings"},
      {"theme", [](Json& s) { s["theme"] = "blue"; }, "Invalid display or catch-up settings"},
      {"deferral max+1", [](Json& s) { s["catchUpDeferredUntil"] = 253402300800000; },
       "Invalid display or catch-up settings"},
      {"deferral -1", [](Json& s) { s["catchUpDeferredUntil"] = -1; },
       "Invalid display or catch-up settings"},
      {"jumuah 0", [](Json& s) { s["jumuahMinutes"] = 0; }, "Invalid reminder minutes"},
      {"iftar 121", [](Json& s) { s["preIftarMinutes"] = 121; }, "Invalid reminder minutes"},
      {"hijriAdjustment 2", [](Json& s) { s["hijriAdjustment"] = 2; }, "Invalid calendar settings"},
      {"ramadan", [](Json& s) { s["ramadan"] = "yes"; }, "Invalid calendar settings"},
      {"focus empty", [](Json& s) { s["focusPrayers"] = Json::array(); }, ""},
      {"focus repeat",
       [](Json& s) {
         s["focusPrayers"] = Json::array({"fajr", "fajr"});
       },
       "Invalid focus prayers"},
      {"focus sunrise", [](Json& s) { s["focusPrayers"] = Json::array({"sunrise"}); },
       "Invalid focus prayers"},
      {"focus three",
       [](Json& s) {
         s["focusPrayers"] = Json::array({"fajr", "asr", "isha"});
       },
       "Invalid focus prayers"},
      {"calculation not object", [](Json& s) { s["calculation"] = 1; }, "Invalid object"},
      {"calculation extra", [](Json& s) { s["calculation"]["x"] = 1; }, "Invalid fields"},
      {"madhab", [](Json& s) { s["calculation"]["madhab"] = "maliki"; }, "Invalid calculation"},
      {"day offset 3", [](Json& s) { s["calculation"]["hijriDayOffset"] = 3; },
       "Invalid calculation"},
      {"adjustments missing", [](Json& s) { s["calculation"]["adjustments"].erase("isha"); },
       "Invalid fields"},
      {"adjustment 31", [](Json& s) { s["calculation"]["adjustments"]["asr"] = 31; },
       "Invalid adjustments"},
      {"adjustment -30", [](Json& s) { s["calculation"]["adjustments"]["asr"] = -30; }, ""},
      // The first failing step wins.
      {"settings before display",
       [](Json& s) {
         s["sound"] = "on";
         s["locale"] = "xx";
       },
       "Invalid settings"},
  };
  for (const auto& c : cases) {
    Json value = testing::settings();
    c.change(value);
    EXPECT_EQ(outcome(validate_settings(value)), c.expected) << c.name;
  }
}

TEST(Validation, RecordsCases) {
  auto one = [](Json r) {
    return Json{{r["date"].get<std::string>() + ":" + r["prayer"].get<std::string>(), r}};
  };
  const std::vector<std::pair<std::string, std::pair<Json, std::string>>> cases = {
      {"valid", {one(testing::record("2026-03-01", "fajr", "on_time", 5, 1)), ""}},
      {"excused passes", {one(testing::record("2026-03-01", "fajr", "excused", 5, 1)), ""}},
      {"not object", {Json::array(), "Invalid records"}},
      {"null", {nullptr, "Invalid records"}},
      {"key mismatch",
       {Json{{"2026-01-01:fajr", testing::record("2026-01-02", "fajr", "late", 5, 1)}},
        "Invalid record"}},
      {"date number",
       {Json{{"2026-01-01:fajr",
              [] {
                Json r = testing::record("2026-01-01", "fajr", "late", 5, 1);
                r["date"] = 20260101;
                return r;
              }()}},
        "Invalid date"}},
      {"prayer sunrise",
       {one(testing::record("2026-03-01", "sunrise", "late", 5, 1)), "Invalid record"}},
      {"bad status",
       {one(testing::record("2026-03-01", "fajr", "prayed", 5, 1)), "Invalid record"}},
      {"impossible date",
       {one(testing::record("2023-02-29", "fajr", "late", 5, 1)), "Invalid record"}},
      {"deleted equal", {one(testing::record("2026-03-01", "fajr", "late", 5, 1, 5)), ""}},
      {"deleted later",
       {one(testing::record("2026-03-01", "fajr", "late", 5, 1, 6)), "Invalid metadata"}},
      {"deleted string",
       {one(testing::record("2026-03-01", "fajr", "late", 5, 1, "x")), "Invalid tombstone"}},
      {"extra key",
       {[&] {
          Json r = testing::record("2026-03-01", "fajr", "late", 5, 1);
          r["note"] = "x";
          return one(r);
        }(),
        "Invalid fields"}},
  };
  for (const auto& [name, c] : cases) {
    IdSet seen;
    EXPECT_EQ(outcome(validate_records(c.first, seen)), c.second) << name;
  }
}

TEST(Validation, MetadataCases) {
  const Json base = testing::record("2026-03-01", "fajr", "late", 5, 1);
  const std::vector<Case> cases = {
      {"valid", [](Json&) {}, ""},
      {"id missing", [](Json& r) { r.erase("id"); }, "Invalid id"},
      {"id number", [](Json& r) { r["id"] = 5; }, "Invalid id"},
      {"updated 1.5", [](Json& r) { r["updatedAt"] = 1.5; }, "Invalid timestamp"},
      {"updated 5.0", [](Json& r) { r["updatedAt"] = 5.0; }, "Invalid timestamp"},
      {"updated 2^63", [](Json& r) { r["updatedAt"] = Json::parse("9223372036854775808"); },
       "Invalid timestamp"},
      {"updated -1", [](Json& r) { r["updatedAt"] = -1; }, "Invalid metadata"},
      {"updated max", [](Json& r) { r["updatedAt"] = 8640000000000000; }, ""},
      {"updated max+1", [](Json& r) { r["updatedAt"] = 8640000000000001; }, "Invalid metadata"},
      {"deleted missing", [](Json& r) { r.erase("deletedAt"); }, ""},
      {"deleted -1", [](Json& r) { r["deletedAt"] = -1; }, "Invalid metadata"},
      {"uuid v4", [](Json& r) { r["id"] = "0190a0b0-c0d0-4e0f-8a0b-000000000001"; },
       "Invalid metadata"},
      {"uuid variant A", [](Json& r) { r["id"] = "0190a0b0-c0d0-7e0f-Aa0b-000000000001"; }, ""},
      {"uuid variant c", [](Json& r) { r["id"] = "0190a0b0-c0d0-7e0f-ca0b-000000000001"; },
       "Invalid metadata"},
  };
  for (const auto& c : cases) {
    Json value = base;
    c.change(value);
    IdSet seen;
    EXPECT_EQ(outcome(validate_metadata(value, seen)), c.expected) << c.name;
  }
}

TEST(Validation, DuplicateIdsAndSizeLimit) {
  Json records = Json::object();
  records["2026-03-01:fajr"] = testing::record("2026-03-01", "fajr", "late", 5, 7);
  records["2026-03-01:isha"] = testing::record("2026-03-01", "isha", "late", 5, 7);
  IdSet seen;
  EXPECT_EQ(outcome(validate_records(records, seen)), "Invalid metadata");

  // The size check comes before any entry is looked at.
  Json many = Json::object();
  for (int i = 0; i < 20000; ++i) many[std::string("k").append(std::to_string(i))] = 0;
  IdSet unused;
  EXPECT_EQ(outcome(validate_records(many, unused)), "Invalid object");
  many["one more"] = 0;
  EXPECT_EQ(outcome(validate_records(many, unused)), "Too many records");
}

TEST(Validation, DatesAndIds) {
  for (const char* date : {"2024-02-29", "2026-12-31", "0001-01-01"}) {
    EXPECT_TRUE(is_valid_date(date)) << date;
  }
  for (const char* date : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-01-32", "2024-1-01",
                           "2024/01/01", "20240101xx", "２０２４-01-01", ""}) {
    EXPECT_FALSE(is_valid_date(date)) << date;
  }
  EXPECT_TRUE(is_uuid_v7("0190A0B0-C0D0-7E0F-BA0B-00000000000F"));
  EXPECT_FALSE(is_uuid_v7("0190a0b0-c0d0-7e0f-8a0b-00000000000"));
  EXPECT_FALSE(is_uuid_v7("0190a0b0c-0d0-7e0f-8a0b-000000000001"));
  EXPECT_FALSE(is_uuid_v7("0190a0b0-c0d0-7e0f-8a0b-00000000000g"));
}

}  // namespace
}  // namespace quorvel
