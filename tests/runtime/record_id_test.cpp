/*
 * Tests record ids in the UUID version 7 layout. record_id_text lays the low 48 bits of a
 * millisecond time, the version 7, the variant bits 10 and random bits out as hyphenated hex.
 * new_record_id builds such an id from a clock.
 */
#include "runtime/record_id.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "scheduler/clock.h"

namespace quorvel {
namespace {

TEST(RecordId, LaysOutTimeVersionVariantAndRandomBits) {
  EXPECT_EQ(record_id_text(0x0123456789ab, 0xfedcba9876543210),
            "01234567-89ab-70fe-bedc-ba9876543210");
  // Variant 10 whatever the random bits; only the low 48 bits of the time.
  EXPECT_EQ(record_id_text(0x7fff000000000001, 0x0000000000000000),
            "00000000-0001-7000-8000-000000000000");
}

TEST(RecordId, FreshIdsAreVersionSevenAndDifferWithinOneMillisecond) {
  ManualClock clock(1741300000123);
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> ids;
  // 1000 ids from one unchanged clock reading must all fit the layout and still all differ.
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_record_id(clock);
    ASSERT_TRUE(std::regex_match(id, shape)) << id;
    // The first 13 characters are the clock's 48-bit millisecond time in hex.
    EXPECT_EQ(id.substr(0, 13), "01956d91-657b");
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
}  // namespace quorvel
