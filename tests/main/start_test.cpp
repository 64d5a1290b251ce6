#include "main/start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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

TEST_F(StartTest, BackupsFolderBlockedStillMigrates) {
  fs::create_directories(data());
  touch(data() / "backups");
  auto database = open_data(data_paths(dir_.path()), "2025-02-01", log_);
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
  ASSERT_TRUE(open_data(data_paths(dir_.path()), "2025-01-30", log_));
  ASSERT_TRUE(open_data(data_paths(dir_.path()), "2025-01-31", log_));
  ASSERT_TRUE(open_data(data_paths(dir_.path()), "2031-01-01", log_));  // a clock once ahead
  {
    auto database = open_database(data() / "quorvel.db");
    ASSERT_TRUE(database);
    testing::exec_sql(*database, "INSERT INTO settings VALUES('desktop','{not json','x',1,NULL)");
  }
  // Today's copy is taken from the damaged file and holds the same damage.
  ASSERT_TRUE(open_data(data_paths(dir_.path()), "2025-02-01", log_));
  const DataPaths paths = data_paths(dir_.path());
  const std::string head =
      "Quorvel could not open its data.\n\nSome of the stored data is damaged and cannot be "
      "read.\n\nDatabase file:\n" +
      paths.database_file.string() + "\n\nDaily backups are kept in:\n" + backups().string();
  EXPECT_EQ(unreadable_data_message(paths, "2025-02-01"),
            head + "\nNewest copy that can be read: quorvel-2025-01-31.db");

  // No copy that reads: the folder alone.
  fs::remove(backups() / "quorvel-2025-01-30.db");
  fs::remove(backups() / "quorvel-2025-01-31.db");
  EXPECT_EQ(unreadable_data_message(paths, "2025-02-01"), head);
}

// The data are opened, and the failure names its folder, where the instance
// was claimed, whatever the environment says by then.
TEST_F(StartTest, TheDataAreOpenedFromThePathsTheStartWorkedOut) {
  const DataPaths paths = data_paths(dir_.path() / "claimed");
  environment_.set("APPDATA", (dir_.path() / "elsewhere").string());
  {
    auto database = open_start_data(paths, log_);
    ASSERT_TRUE(database) << database.error();
  }
  EXPECT_TRUE(fs::exists(paths.database_file));
  EXPECT_FALSE(fs::exists(dir_.path() / "elsewhere"));

  environment_.set("APPDATA", std::nullopt);
  environment_.set("XDG_DATA_HOME", std::nullopt);
  environment_.set("HOME", std::nullopt);
  std::ofstream(paths.database_file, std::ios::trunc) << std::string(4096, 'q');
  auto failed = open_start_data(paths, log_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Quorvel could not open its data.\n\nfile is not a database\n\n"
            "Daily backups are kept in:\n" +
                paths.backups_folder.string());
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST_F(StartTest, TheDataFolderAndItsFilesAreOnlyForThisUser) {
  const mode_t umask_before = ::umask(022);
  // As an older version left them: open to every account.
  fs::create_directories(data());
  for (const char* name : {"quorvel.db", "quorvel.db-wal", "quorvel.db-shm"}) {
    std::ofstream(data() / name).flush();
  }
  fs::permissions(data(), fs::perms(0755));
  for (const char* name : {"quorvel.db", "quorvel.db-wal", "quorvel.db-shm"}) {
    fs::permissions(data() / name, fs::perms(0644));
  }
  {
    auto database = open_data(data_paths(dir_.path()), "2025-02-01", log_);
    ASSERT_TRUE(database) << database.error();
    EXPECT_EQ(log_.str(), "");
    EXPECT_EQ(mode_of(data()), 0700u);
    for (const char* name : {"quorvel.db", "quorvel.db-wal", "quorvel.db-shm"}) {
      EXPECT_EQ(mode_of(data() / name), 0600u) << name;
    }
  }

  // A data folder the user moved elsewhere and linked to: the folder linked
  // to is the user's business; what the program creates in it is private.
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, fs::perms(0755));
  const fs::path linked = dir_.path() / "linked";
  fs::create_directories(linked);
  fs::create_directory_symlink(elsewhere, linked / "Quorvel");
  {
    auto database = open_data(data_paths(linked), "2025-02-01", log_);
    ASSERT_TRUE(database) << database.error();
  }
  EXPECT_EQ(mode_of(elsewhere), 0755u);
  EXPECT_EQ(mode_of(elsewhere / "quorvel.db"), 0600u);
  EXPECT_EQ(mode_of(elsewhere / "backups"), 0700u);

  // A folder of another account (one the administrator made) is left as it is.
  if (::getuid() == 0) {
    const fs::path foreign = dir_.path() / "foreign";
    fs::create_directories(foreign / "Quorvel");
    fs::permissions(foreign / "Quorvel", fs::perms(0755));
    ASSERT_EQ(::chown((foreign / "Quorvel").c_str(), 4242, 4242), 0);
    auto database = open_data(data_paths(foreign), "2025-02-01", log_);
    ASSERT_TRUE(database) << database.error();
    EXPECT_EQ(mode_of(foreign / "Quorvel"), 0755u);
  }
  ::umask(umask_before);
}

// Launches at once on one data folder (a login that starts the program
// several times) meet on the database before any of them knows it is not
// the first: each must wait its turn there, and none may take a busy
// database for damaged data, nor report the day's copy as failed.
TEST_F(StartTest, LaunchesAtOnceWaitForTheDatabaseInsteadOfFailing) {
  constexpr int kRounds = 16;
  constexpr int kLaunches = 8;
  std::vector<std::string> failures;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path roaming = dir_.path() / ("round-" + std::to_string(round));
    // Half of the rounds on a database made by an earlier start.
    if (round % 2 == 1) {
      std::ostringstream log;
      ASSERT_TRUE(open_data(data_paths(roaming), "2025-01-31", log));
    }
    std::vector<std::pair<pid_t, int>> launches;
    for (int i = 0; i < kLaunches; ++i) {
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(ends[0]);
        std::ostringstream log;
        auto database = open_data(data_paths(roaming), "2025-02-01", log);
        const std::string out =
            (database ? "" : "start failed: " + database.error() + "\n") + log.str();
        const ssize_t written = ::write(ends[1], out.data(), out.size());
        std::_Exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
      }
      ::close(ends[1]);
      launches.emplace_back(child, ends[0]);
    }
    for (const auto& [child, out] : launches) {
      std::string text;
      char buffer[512];
      for (ssize_t got; (got = ::read(out, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
      }
      ::close(out);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      if (!text.empty()) failures.push_back("round " + std::to_string(round) + ": " + text);
    }
    auto database = open_database(data_paths(roaming).database_file);
    ASSERT_TRUE(database);
    EXPECT_EQ(query_text(*database, "SELECT value FROM meta WHERE key='schema_version'"), "3");
    EXPECT_TRUE(fs::exists(data_paths(roaming).backups_folder / "quorvel-2025-02-01.db"));
  }
  std::string all;
  for (const auto& failure : failures) all += failure;
  EXPECT_TRUE(failures.empty()) << failures.size() << " launches failed:\n" << all;
}

}  // namespace
}  // namespace quorvel
