#include "db/validation.h"

#include <gtest/gtest.h>

#include "support/stored_state.h"

namespace quorvel {
namespace {

using testing::Json;

// The text a check yields: "" when it passes.
std::string outcome(const Status& status) { return status ? "" : status.error(); }

// The cases of each section's check, input by input, are in the table that
// the pages' tests share (tests/shared/native-checks.json, run by
// main/native_checks_test.cpp).

TEST(Validation, DuplicateIdsAndNoSizeLimitOfItsOwn) {
  Json records = Json::object();
  records["2026-03-01:fajr"] = testing::record("2026-03-01", "fajr", "late", 5, 7);
  records["2026-03-01:isha"] = testing::record("2026-03-01", "isha", "late", 5, 7);
  IdSet seen;
  EXPECT_EQ(outcome(validate_records(records, seen)), "Invalid metadata");

  // How many records a section may hold depends on what is stored (the
  // save counts the rows it adds): the check looks at every entry.
  Json many = Json::object();
  for (int i = 0; i < 20001; ++i) many[std::string("k").append(std::to_string(i))] = 0;
  IdSet unused;
  EXPECT_EQ(outcome(validate_records(many, unused)), "Invalid object");
}

TEST(Validation, CompactSizeIsTheLengthOfTheCompactText) {
  const std::vector<Json> values = {
      Json::parse(R"({"b":[1,-2.5,1e300,null,true],"a":{"x":"\u00e9\u0001\"\\/\n","y":{}}})"),
      testing::record("2026-03-01", "fajr", "late", 5, 7),
      Json(std::string("\xff\xfe not UTF-8")),  // written with replacements
      Json(18446744073709551615u),
      Json::array(),
  };
  for (const Json& value : values) {
    EXPECT_EQ(compact_json_size(value), compact_json(value).size()) << compact_json(value);
  }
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
