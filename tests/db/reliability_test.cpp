// Saves must survive the process being killed at any instant: every save that
// was acknowledged before the kill is in the database, whole, and the file
// passes SQLite's integrity check.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "db/store.h"
#include "support/stored_state.h"

namespace quorvel {
namespace {

using testing::Json;

constexpr int kRecords = 200;
constexpr int kDays = 60;

// Every record of one save carries the save's number as its time.
Json records_section(int64_t generation) {
  Json records = Json::object();
  for (int i = 0; i < kRecords; ++i) {
    const std::string date = testing::date_after(2020, i / 5);
    const std::string prayer(kPrayerNames[i % 5]);
    const char* status = generation % 2 == 0 ? "on_time" : "late";
    records[date + ":" + prayer] = testing::record(date, prayer, status, generation, 1 + i);
  }
  return records;
}

Json tracking_section(int64_t generation) {
  Json days = Json::object();
  for (int i = 0; i < kDays; ++i) {
    const std::string date = testing::date_after(2020, i);
    days[date] = testing::day(date, generation, 10000 + i);
  }
  return testing::tracking(days);
}

// The child: saves both sections over and over and reports each
// acknowledged generation on the pipe. Never returns.
[[noreturn]] void save_forever(const std::filesystem::path& path, int64_t first, int out) {
  try {
    Guarded<Database> database{testing::migrated_database(path)};
    for (int64_t generation = first;; ++generation) {
      if (!save_state(database, "records", records_section(generation), testing::uuid(900), 1) ||
          !save_state(database, "tracking", tracking_section(generation), testing::uuid(901), 1)) {
        _exit(2);
      }
      if (write(out, &generation, sizeof generation) != sizeof generation) _exit(3);
    }
  } catch (...) {
    _exit(4);
  }
}

// The single time every entry of a section carries; -1 when they differ.
int64_t common_time(const Json& entries) {
  int64_t time = -2;
  for (const auto& [key, entry] : entries.items()) {
    const auto value = entry["updatedAt"].get<int64_t>();
    if (time == -2) time = value;
    if (time != value) return -1;
  }
  return time;
}

TEST(Reliability, AcknowledgedSavesSurviveSigkill) {
  testing::ScratchDir dir;
  const auto path = dir.path() / "quorvel.db";
  { testing::migrated_database(path); }
  std::mt19937 random(std::random_device{}());
  int64_t next = 1;
  for (int round = 0; round < 6; ++round) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_ends[0]);
      save_forever(path, next, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    // The kill falls at a random instant after the child's first
    // acknowledged save, however slow the machine is at the moment.
    int64_t acknowledged = 0;
    ASSERT_EQ(read(pipe_ends[0], &acknowledged, sizeof acknowledged),
              static_cast<ssize_t>(sizeof acknowledged))
        << "the saving child ended before its first save";
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;
    for (int64_t generation; read(pipe_ends[0], &generation, sizeof generation) ==
                             static_cast<ssize_t>(sizeof generation);) {
      acknowledged = generation;
    }
    close(pipe_ends[0]);

    Database database = testing::migrated_database(path);
    EXPECT_EQ(testing::query_text(database, "PRAGMA integrity_check"), "ok");
    auto state = read_state(database);
    ASSERT_TRUE(state) << state.error();
    const Json& records = (*state)["records"];
    const Json& days = (*state)["tracking"]["days"];
    ASSERT_EQ(records.size(), static_cast<size_t>(kRecords));
    ASSERT_EQ(days.size(), static_cast<size_t>(kDays));
    const int64_t records_time = common_time(records);
    const int64_t days_time = common_time(days);
    ASSERT_GE(records_time, 0) << "a records save was stored in part";
    ASSERT_GE(days_time, 0) << "a tracking save was stored in part";
    EXPECT_GE(records_time, acknowledged);
    EXPECT_GE(days_time, acknowledged);
    // The child saves records, then tracking: they differ by at most one save.
    EXPECT_TRUE(records_time == days_time || records_time == days_time + 1)
        << "records " << records_time << ", days " << days_time;
    // The next child goes on from the tracking save: a kill between the two
    // saves of one round must not leave the records a second save ahead.
    next = days_time + 1;
  }
}

}  // namespace
}  // namespace quorvel
