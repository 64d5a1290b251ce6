#include "db/backup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/stored_state.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::query_text;

class BackupTest : public ::testing::Test {
 protected:
  fs::path data() const { return dir_.path() / "Quorvel"; }
  fs::path backups() const { return data() / "backups"; }
  std::vector<std::string> backup_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(backups())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void touch(const fs::path& path) { std::ofstream(path) << "x"; }
  // The day's backup of the database file in the data folder (sound data),
  // as a start on `date` takes it.
  void backup(const std::string& date) {
    fs::create_directories(data());
    auto database = testing::migrated_database(data() / "quorvel.db");
    write_daily_backup(database, data(), date, log_);
  }

  testing::ScratchDir dir_;
  std::ostringstream log_;
};

TEST_F(BackupTest, PruningKeepsSevenDatedCopies) {
  fs::create_directories(backups());
  for (int day = 1; day <= 10; ++day) {
    touch(backups() /
          ("quorvel-2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ".db"));
  }
  // None of these is a daily copy: never counted, never deleted.
  for (const char* name :
       {"Quorvel-2025-01-01.db", "quorvel-2025-01-01.db.bak", "quorvel-notes.txt", "quorvel-old.db",
        "quorvel-copy.db", "quorvel-2025-02-30.db"}) {
    touch(backups() / name);
  }
  backup("2025-02-01");
  EXPECT_EQ(
      backup_names(),
      (std::vector<std::string>{
          "Quorvel-2025-01-01.db", "quorvel-2025-01-01.db.bak", "quorvel-2025-01-05.db",
          "quorvel-2025-01-06.db", "quorvel-2025-01-07.db", "quorvel-2025-01-08.db",
          "quorvel-2025-01-09.db", "quorvel-2025-01-10.db", "quorvel-2025-02-01.db",
          "quorvel-2025-02-30.db", "quorvel-copy.db", "quorvel-notes.txt", "quorvel-old.db"}));
  EXPECT_EQ(log_.str(), "");
}

TEST_F(BackupTest, CopiesMadeByHandDoNotPushOutTodaysCopy) {
  fs::create_directories(backups());
  for (int i = 0; i < 7; ++i) touch(backups() / ("quorvel-copy" + std::to_string(i) + ".db"));
  backup("2025-03-01");
  EXPECT_TRUE(fs::exists(backups() / "quorvel-2025-03-01.db"));
  EXPECT_EQ(backup_names().size(), 8u);
}

TEST_F(BackupTest, CopiesDatedAheadAreNeitherCountedNorDeleted) {
  // Copies named by a clock that was once set years ahead (or brought from
  // another machine) must not push out the real ones, start after start.
  fs::create_directories(backups());
  std::vector<std::string> ahead;
  for (int day = 1; day <= 7; ++day) {
    ahead.push_back("quorvel-2031-01-0" + std::to_string(day) + ".db");
    touch(backups() / ahead.back());
  }
  for (int day = 1; day <= 9; ++day)
    touch(backups() / ("quorvel-2025-01-0" + std::to_string(day) + ".db"));
  backup("2025-02-01");
  std::vector<std::string> expected = {"quorvel-2025-01-04.db", "quorvel-2025-01-05.db",
                                       "quorvel-2025-01-06.db", "quorvel-2025-01-07.db",
                                       "quorvel-2025-01-08.db", "quorvel-2025-01-09.db",
                                       "quorvel-2025-02-01.db"};
  expected.insert(expected.end(), ahead.begin(), ahead.end());
  EXPECT_EQ(backup_names(), expected);
  EXPECT_EQ(log_.str(), "");

  // The next day, the oldest real copy goes; the later ones still stay.
  backup("2025-02-02");
  expected.erase(expected.begin());
  expected.insert(expected.begin() + 6, "quorvel-2025-02-02.db");
  EXPECT_EQ(backup_names(), expected);
}

TEST_F(BackupTest, ACopyThatBreaksOffLeavesNoFileAndIsRetried) {
  fs::create_directories(data());
  auto database = testing::migrated_database(data() / "quorvel.db");
  testing::exec_sql(database,
                    "CREATE TABLE filler(x); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT "
                    "i+1 FROM c WHERE i<20000) INSERT INTO filler SELECT randomblob(100) FROM c;");
  // Interrupts the copy part-way, as a full disk or an I/O error would.
  int steps = 0;
  sqlite3_progress_handler(
      database.handle(), 100, [](void* count) { return ++*static_cast<int*>(count) > 50 ? 1 : 0; },
      &steps);
  write_daily_backup(database, data(), "2025-02-01", log_);
  EXPECT_EQ(log_.str(), "Backup failed: interrupted\n");
  const fs::path copy = backups() / "quorvel-2025-02-01.db";
  EXPECT_FALSE(fs::exists(copy));

  sqlite3_progress_handler(database.handle(), 0, nullptr, nullptr);
  write_daily_backup(database, data(), "2025-02-01", log_);
  auto opened = open_database(copy);
  ASSERT_TRUE(opened);
  EXPECT_EQ(query_text(*opened, "SELECT count(*) FROM filler"), "20000");
}

TEST_F(BackupTest, AFolderNamedLikeACopyNeitherCountsNorStopsPruning) {
  fs::create_directories(backups() / "quorvel-2025-01-01.db");  // a folder in the way
  touch(backups() / "quorvel-2025-01-01.db" / "inside");
  for (int day = 2; day <= 8; ++day)
    touch(backups() / ("quorvel-2025-01-0" + std::to_string(day) + ".db"));
  backup("2025-02-01");
  EXPECT_EQ(log_.str(), "");
  EXPECT_EQ(backup_names(),
            (std::vector<std::string>{"quorvel-2025-01-01.db", "quorvel-2025-01-03.db",
                                      "quorvel-2025-01-04.db", "quorvel-2025-01-05.db",
                                      "quorvel-2025-01-06.db", "quorvel-2025-01-07.db",
                                      "quorvel-2025-01-08.db", "quorvel-2025-02-01.db"}));
  EXPECT_TRUE(fs::exists(backups() / "quorvel-2025-01-01.db" / "inside"));
}

// Starts on a damaged file, one a day: each copies the damage, and none may
// prune away the copies that still read, whatever is damaged.
TEST_F(BackupTest, AWeekOfStartsOnDamagedDataKeepsTheCopiesThatRead) {
  const std::string damages[] = {
      "INSERT INTO settings VALUES('desktop','{not json','x',1,NULL)",
      "INSERT INTO tracking_day VALUES('x','2025-01-05','{\"break\":false}',1,NULL)",
  };
  for (const std::string& damage : damages) {
    fs::remove_all(data());
    for (int day = 1; day <= 7; ++day) backup(testing::date_after(2025, day));
    ASSERT_EQ(backup_names().size(), 7u);
    const std::string newest_sound = "quorvel-" + testing::date_after(2025, 7) + ".db";
    {
      auto database = testing::migrated_database(data() / "quorvel.db");
      testing::exec_sql(database, damage);
    }
    // Two weeks of logins on the damaged data.
    for (int day = 8; day <= 21; ++day) backup(testing::date_after(2025, day));
    EXPECT_EQ(backup_names().size(), 21u) << damage;
    const auto readable = newest_readable_copy(backups(), testing::date_after(2025, 21));
    ASSERT_TRUE(readable) << damage;
    EXPECT_EQ(readable->filename(), newest_sound) << damage;

    // Mended, the next start prunes again down to seven, the new sound one among them.
    {
      auto database = testing::migrated_database(data() / "quorvel.db");
      testing::exec_sql(database, "DELETE FROM settings; DELETE FROM tracking_day");
    }
    backup(testing::date_after(2025, 22));
    EXPECT_EQ(backup_names().size(), 7u) << damage;
    EXPECT_EQ(newest_readable_copy(backups(), testing::date_after(2025, 22))->filename(),
              "quorvel-" + testing::date_after(2025, 22) + ".db");
    EXPECT_EQ(log_.str(), "");
  }
}

TEST(BackupFiles, DailyCopiesAreDatedFilesOnly) {
  using Type = fs::file_type;
  const std::vector<FolderEntry> entries = {
      {"b/quorvel-2025-01-02.db", Type::regular},
      {"b/quorvel-2025-01-01.db", std::nullopt},  // could not be read
      {"b/quorvel-2025-01-03.db", Type::directory},
      {"b/quorvel-2025-01-04.db", Type::symlink},
      {"b/quorvel-2025-02-30.db", Type::regular},
      {"b/Quorvel-2025-01-05.db", Type::regular},
      {"b/quorvel-copy.db", Type::regular},
      {"b/quorvel-2025-01-06.db.bak", Type::regular},
      {"b/quorvel-2024-12-31.db", Type::regular},
  };
  EXPECT_EQ(daily_copies(entries),
            (std::vector<fs::path>{"b/quorvel-2025-01-02.db", "b/quorvel-2024-12-31.db"}));
}

TEST(BackupFiles, PruningCountsOnlyCopiesUpToToday) {
  const auto copies = [](std::initializer_list<const char*> days) {
    std::vector<fs::path> paths;
    for (const char* day : days)
      paths.push_back(fs::path("b") / ("quorvel-" + std::string(day) + ".db"));
    return paths;
  };
  struct Case {
    std::vector<fs::path> present;
    std::vector<fs::path> pruned;
  };
  const Case cases[] = {
      {copies({"2025-01-07", "2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05",
               "2025-01-06"}),
       {}},
      {copies({"2025-01-08", "2025-01-02", "2025-01-01", "2025-01-03", "2025-01-04", "2025-01-05",
               "2025-01-06", "2025-01-07", "2025-01-09"}),
       copies({"2025-01-01", "2025-01-02"})},
      // Today's own copy counts; later ones do not, however many.
      {copies({"2025-01-10", "2025-01-11", "2025-01-12", "2025-01-13", "2025-01-14", "2025-01-15",
               "2025-01-16", "2025-01-17", "2025-01-01", "2025-01-02", "2025-01-03"}),
       {}},
      {copies({"2024-12-31", "2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05",
               "2025-01-06", "2025-01-09", "2031-01-01"}),
       copies({"2024-12-31"})},
  };
  for (const auto& c : cases) EXPECT_EQ(copies_to_prune(c.present, "2025-01-09"), c.pruned);
}

TEST(BackupFiles, ListsOnlyDailyCopies) {
  testing::ScratchDir dir;
  for (const char* name : {"quorvel-2025-01-01.db", "quorvel-x.db", "other.db"}) {
    std::ofstream(dir.path() / name) << "x";
  }
  auto files = list_backup_files(dir.path());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].filename(), "quorvel-2025-01-01.db");
  EXPECT_FALSE(list_backup_files(dir.path() / "missing"));
}

}  // namespace
}  // namespace quorvel
