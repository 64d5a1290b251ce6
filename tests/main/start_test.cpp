#include "main/start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "db/schema.h"
#include "support/scoped_environment.h"
#include "support/stored_state.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::query_text;

struct Shown {
  std::string caption;
  std::string text;
};

class StartTest : public ::testing::Test {
 protected:
  StartTest() { environment_.set("APPDATA", dir_.path().string()); }

  std::optional<Database> start() {
    return run_start(
        [this](const std::string& caption, const std::string& text) {
          shown_.push_back({caption, text});
        },
        log_);
  }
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

  testing::ScratchDir dir_;
  testing::ScopedEnvironment environment_;
  std::vector<Shown> shown_;
  std::ostringstream log_;
};

TEST_F(StartTest, FirstStartCreatesEverything) {
  auto database = start();
  ASSERT_TRUE(database.has_value()) << (shown_.empty() ? "" : shown_[0].text);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(query_text(*database, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_text(*database, "SELECT value FROM meta WHERE key='schema_version'"), "3");
  const fs::path copy = backups() / ("quorvel-" + local_date_today() + ".db");
  ASSERT_TRUE(fs::exists(copy));
  // The copy is of the database as opened, before any table existed.
  auto opened = open_database(copy);
  ASSERT_TRUE(opened);
  EXPECT_EQ(query_text(*opened, "SELECT count(*) FROM sqlite_master"), "0");
  EXPECT_EQ(log_.str(), "");

  // A second start on the same day leaves the copy alone.
  database.reset();
  const auto written = fs::last_write_time(copy);
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(fs::last_write_time(copy), written);
}

TEST_F(StartTest, PruningKeepsSevenDatedCopies) {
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
  ASSERT_TRUE(open_data(dir_.path(), "2025-02-01", log_));
  EXPECT_EQ(
      backup_names(),
      (std::vector<std::string>{
          "Quorvel-2025-01-01.db", "quorvel-2025-01-01.db.bak", "quorvel-2025-01-05.db",
          "quorvel-2025-01-06.db", "quorvel-2025-01-07.db", "quorvel-2025-01-08.db",
          "quorvel-2025-01-09.db", "quorvel-2025-01-10.db", "quorvel-2025-02-01.db",
          "quorvel-2025-02-30.db", "quorvel-copy.db", "quorvel-notes.txt", "quorvel-old.db"}));
  EXPECT_EQ(log_.str(), "");
}

TEST_F(StartTest, CopiesMadeByHandDoNotPushOutTodaysCopy) {
  fs::create_directories(backups());
  for (int i = 0; i < 7; ++i) touch(backups() / ("quorvel-copy" + std::to_string(i) + ".db"));
  ASSERT_TRUE(open_data(dir_.path(), "2025-03-01", log_));
  EXPECT_TRUE(fs::exists(backups() / "quorvel-2025-03-01.db"));
  EXPECT_EQ(backup_names().size(), 8u);
}

TEST_F(StartTest, CopiesDatedAheadAreNeitherCountedNorDeleted) {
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
  ASSERT_TRUE(open_data(dir_.path(), "2025-02-01", log_));
  std::vector<std::string> expected = {"quorvel-2025-01-04.db", "quorvel-2025-01-05.db",
                                       "quorvel-2025-01-06.db", "quorvel-2025-01-07.db",
                                       "quorvel-2025-01-08.db", "quorvel-2025-01-09.db",
                                       "quorvel-2025-02-01.db"};
  expected.insert(expected.end(), ahead.begin(), ahead.end());
  EXPECT_EQ(backup_names(), expected);
  EXPECT_EQ(log_.str(), "");

  // The next day, the oldest real copy goes; the later ones still stay.
  ASSERT_TRUE(open_data(dir_.path(), "2025-02-02", log_));
  expected.erase(expected.begin());
  expected.insert(expected.begin() + 6, "quorvel-2025-02-02.db");
  EXPECT_EQ(backup_names(), expected);
}

TEST_F(StartTest, ACopyThatBreaksOffLeavesNoFileAndIsRetried) {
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

TEST_F(StartTest, AFolderNamedLikeACopyNeitherCountsNorStopsPruning) {
  fs::create_directories(backups() / "quorvel-2025-01-01.db");  // a folder in the way
  touch(backups() / "quorvel-2025-01-01.db" / "inside");
  for (int day = 2; day <= 8; ++day)
    touch(backups() / ("quorvel-2025-01-0" + std::to_string(day) + ".db"));
  ASSERT_TRUE(open_data(dir_.path(), "2025-02-01", log_));
  EXPECT_EQ(log_.str(), "");
  EXPECT_EQ(backup_names(),
            (std::vector<std::string>{"quorvel-2025-01-01.db", "quorvel-2025-01-03.db",
                                      "quorvel-2025-01-04.db", "quorvel-2025-01-05.db",
                                      "quorvel-2025-01-06.db", "quorvel-2025-01-07.db",
                                      "quorvel-2025-01-08.db", "quorvel-2025-02-01.db"}));
  EXPECT_TRUE(fs::exists(backups() / "quorvel-2025-01-01.db" / "inside"));
}

TEST_F(StartTest, BackupsFolderBlockedStillMigrates) {
  fs::create_directories(data());
  touch(data() / "backups");
  auto database = open_data(dir_.path(), "2025-02-01", log_);
  ASSERT_TRUE(database);
  EXPECT_TRUE(log_.str().starts_with("Backup failed: "));
  EXPECT_EQ(query_text(*database, "SELECT value FROM meta WHERE key='schema_version'"), "3");
}

TEST_F(StartTest, MissingEnvironmentShowsNoHint) {
  environment_.set("APPDATA", std::nullopt);
  environment_.set("XDG_DATA_HOME", std::nullopt);
  environment_.set("HOME", std::nullopt);
  EXPECT_FALSE(start().has_value());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].caption, "Quorvel");
  EXPECT_EQ(shown_[0].text, "Quorvel could not open its data.\n\nenvironment variable not found");
}

TEST_F(StartTest, NotADatabaseShowsSqliteTextAndBackups) {
  fs::create_directories(data());
  std::ofstream(data() / "quorvel.db") << std::string(4096, 'q');
  EXPECT_FALSE(start().has_value());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text,
            "Quorvel could not open its data.\n\nfile is not a database\n\n"
            "Daily backups are kept in:\n" +
                backups().string());
  EXPECT_FALSE(fs::exists(backups()));
}

TEST_F(StartTest, NewerSchemaIsBackedUpThenRefusedUntouched) {
  // A newer version may keep its file in either journal mode; switching one
  // to write-ahead logging would rewrite its header. It may also have left
  // writes in its log that it has not folded into the file yet.
  struct Case {
    const char* journal;
    bool unfolded;  // the log still holds writes
  };
  for (const Case& c : {Case{"DELETE", false}, Case{"WAL", false}, Case{"WAL", true}}) {
    SCOPED_TRACE(std::string(c.journal) + (c.unfolded ? ", log not folded in" : ""));
    fs::remove_all(data());
    shown_.clear();
    const bool unfolded = c.unfolded;
    {
      auto database =
          testing::migrated_database((fs::create_directories(data()), data() / "quorvel.db"));
      testing::exec_sql(database, std::string("PRAGMA journal_mode=") + c.journal);
      if (unfolded) {
        sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      }
      testing::exec_sql(database, "UPDATE meta SET value='4' WHERE key='schema_version'");
    }
    ASSERT_EQ(fs::exists(data() / "quorvel.db-wal"), unfolded);
    const std::string before = testing::file_bytes(data() / "quorvel.db");
    const std::string log_before = unfolded ? testing::file_bytes(data() / "quorvel.db-wal") : "";
    EXPECT_FALSE(start().has_value());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text,
              "Quorvel could not open its data.\n\nYour data was saved by a newer "
              "version of Quorvel.\n\nDaily backups are kept in:\n" +
                  backups().string());
    EXPECT_TRUE(fs::exists(backups() / ("quorvel-" + local_date_today() + ".db")));
    EXPECT_EQ(testing::file_bytes(data() / "quorvel.db"), before);
    if (unfolded) {
      EXPECT_EQ(testing::file_bytes(data() / "quorvel.db-wal"), log_before);
    }
  }
}

TEST_F(StartTest, UnreadableDataNamesTheDatabaseAndTheNewestCopyThatReads) {
  ASSERT_TRUE(open_data(dir_.path(), "2025-01-30", log_));
  ASSERT_TRUE(open_data(dir_.path(), "2025-01-31", log_));
  ASSERT_TRUE(open_data(dir_.path(), "2031-01-01", log_));  // a clock once ahead
  {
    auto database = open_database(data() / "quorvel.db");
    ASSERT_TRUE(database);
    testing::exec_sql(*database, "INSERT INTO settings VALUES('desktop','{not json','x',1,NULL)");
  }
  // Today's copy is taken from the damaged file and holds the same damage.
  ASSERT_TRUE(open_data(dir_.path(), "2025-02-01", log_));
  const DataPaths paths = data_paths(dir_.path());
  const std::string head =
      "Quorvel could not open its data.\n\nthe settings are damaged\n\n"
      "Database file:\n" +
      paths.database_file.string() + "\n\nDaily backups are kept in:\n" + backups().string();
  EXPECT_EQ(unreadable_data_message("the settings are damaged", paths, "2025-02-01"),
            head + "\nNewest copy that can be read: quorvel-2025-01-31.db");

  // No copy that reads: the folder alone.
  fs::remove(backups() / "quorvel-2025-01-30.db");
  fs::remove(backups() / "quorvel-2025-01-31.db");
  EXPECT_EQ(unreadable_data_message("the settings are damaged", paths, "2025-02-01"), head);
}

TEST(StartPaths, DailyCopiesAreDatedFilesOnly) {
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

TEST(StartPaths, PruningCountsOnlyCopiesUpToToday) {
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

TEST(StartPaths, ListsOnlyDailyCopies) {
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
