#include "db/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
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
  static std::string copy_name(const std::string& date) { return "quorvel-" + date + ".db"; }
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

// Something in the place of the day's copy never stops it without a word,
// and no link is ever followed: one that names nothing gives way to the
// copy; a folder or a link to a file stays, and the start says so.
TEST_F(BackupTest, SomethingInThePlaceOfTheDaysCopyIsReportedAndNoLinkIsFollowed) {
  const fs::path planted = dir_.path() / "planted";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> put;
    std::string log;
    bool copied;                // the day's copy is a file now
    const char* planted_after;  // what the link named holds afterwards; null: nothing is there
  } cases[] = {
      {"a link to nothing", [&](const fs::path& at) { fs::create_symlink(planted, at); },
       "Backup: quorvel-2025-02-01.db was a link to nothing; the day's copy replaces it\n", true,
       nullptr},
      {"a link to a file",
       [&](const fs::path& at) {
         std::ofstream(planted) << "mine";
         fs::create_symlink(planted, at);
       },
       "Backup failed: quorvel-2025-02-01.db is in the way and is no copy\n", false, "mine"},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); },
       "Backup failed: quorvel-2025-02-01.db is in the way and is no copy\n", false, nullptr},
  };
  for (const auto& c : cases) {
    fs::remove_all(data());
    fs::remove(planted);
    log_.str("");
    fs::create_directories(backups());
    const fs::path copy = backups() / copy_name("2025-02-01");
    c.put(copy);
    backup("2025-02-01");
    EXPECT_EQ(log_.str(), c.log) << c.name;
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(copy)), c.copied) << c.name;
    if (c.copied) {
      EXPECT_TRUE(is_readable_copy(copy)) << c.name;
    }
    // What a link names is never written.
    EXPECT_EQ(fs::exists(planted), c.planted_after != nullptr) << c.name;
    if (c.planted_after != nullptr) {
      EXPECT_EQ(testing::file_bytes(planted), c.planted_after) << c.name;
    }
  }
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
    // Two weeks of logins on the damaged data: each day's damaged copy
    // pushes out the one before it, never one that reads.
    for (int day = 8; day <= 21; ++day) backup(testing::date_after(2025, day));
    std::vector<std::string> kept;
    for (int day = 2; day <= 7; ++day) kept.push_back(copy_name(testing::date_after(2025, day)));
    kept.push_back(copy_name(testing::date_after(2025, 21)));
    EXPECT_EQ(backup_names(), kept) << damage;
    const auto readable = newest_readable_copy(backups(), testing::date_after(2025, 21));
    ASSERT_TRUE(readable) << damage;
    EXPECT_EQ(readable->filename(), newest_sound) << damage;

    // Mended, the next start's copy takes the damaged one's place.
    {
      auto database = testing::migrated_database(data() / "quorvel.db");
      testing::exec_sql(database, "DELETE FROM settings; DELETE FROM tracking_day");
    }
    backup(testing::date_after(2025, 22));
    kept.back() = copy_name(testing::date_after(2025, 22));
    EXPECT_EQ(backup_names(), kept) << damage;
    EXPECT_EQ(newest_readable_copy(backups(), testing::date_after(2025, 22))->filename(),
              "quorvel-" + testing::date_after(2025, 22) + ".db");
    EXPECT_EQ(log_.str(), "");
  }
}

// After a week of damaged starts (each day's copy holds the damage) and a
// repair, the copies that were pruned must be the damaged ones: they are no
// use for a restore, while the older ones are.
TEST_F(BackupTest, PruningDeletesDamagedCopiesBeforeReadableOnes) {
  fs::create_directories(backups());
  fs::create_directories(data());
  {
    auto sound = testing::migrated_database(data() / "quorvel.db");
    for (int day = 1; day <= 7; ++day) {
      testing::exec_sql(
          sound,
          "VACUUM INTO '" + (backups() / copy_name(testing::date_after(2025, day))).string() + "'");
    }
    testing::exec_sql(sound, "INSERT INTO settings VALUES('desktop','{not json','x',1,NULL)");
    for (int day = 8; day <= 12; ++day) {
      testing::exec_sql(
          sound,
          "VACUUM INTO '" + (backups() / copy_name(testing::date_after(2025, day))).string() + "'");
    }
  }
  // Copies of an older version's data (a restore would migrate it) and of a
  // newer one's: this version cannot read their stored state, yet they are
  // sound.
  for (const auto& [day, version] : {std::pair{2, "1"}, std::pair{3, "4"}}) {
    const fs::path other = backups() / copy_name(testing::date_after(2025, day));
    fs::remove(other);
    auto database = open_database(other);
    ASSERT_TRUE(database);
    testing::exec_sql(*database,
                      "CREATE TABLE meta(key TEXT PRIMARY KEY,value TEXT NOT NULL);"
                      "CREATE TABLE day_state(date TEXT UNIQUE NOT NULL,id TEXT PRIMARY KEY);"
                      "INSERT INTO meta VALUES('schema_version','" +
                          std::string(version) + "')");
  }
  // Damage of the file itself: a copy cut short by a full disk, and one
  // whose bytes were overwritten.
  const fs::path cut = backups() / copy_name(testing::date_after(2025, 13));
  fs::copy_file(backups() / copy_name(testing::date_after(2025, 7)), cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  std::ofstream(backups() / copy_name(testing::date_after(2025, 14))) << std::string(8192, 'q');

  // The repaired database, a day later.
  fs::remove(data() / "quorvel.db");
  backup(testing::date_after(2025, 15));

  std::vector<std::string> kept;
  for (int day = 2; day <= 7; ++day) kept.push_back(copy_name(testing::date_after(2025, day)));
  kept.push_back(copy_name(testing::date_after(2025, 15)));
  EXPECT_EQ(backup_names(), kept);
  EXPECT_EQ(log_.str(), "");
}

// A process that writes the day's copy of `data`'s database and stops
// half-way, as a launch cut off by a shutdown would be; returns once the
// copy has begun.
pid_t start_copy_and_stop(const fs::path& data, const std::string& date) {
  int started[2];
  if (::pipe(started) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(started[0]);
    auto database = open_database(data / "quorvel.db");
    if (!database) ::_exit(1);
    struct Progress {
      int fd;
      int steps;
    } progress{started[1], 0};
    sqlite3_progress_handler(
        database->handle(), 100,
        [](void* state) {
          auto* at = static_cast<Progress*>(state);
          if (++at->steps == 50) {
            (void)::write(at->fd, "x", 1);
            for (;;) ::pause();
          }
          return 0;
        },
        &progress);
    std::ostringstream log;
    write_daily_backup(*database, data, date, log);
    ::_exit(0);
  }
  ::close(started[1]);
  char byte = 0;
  const bool began = ::read(started[0], &byte, 1) == 1;
  ::close(started[0]);
  return began ? child : -1;
}

void end_process(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(BackupTest, CopiesCutOffHalfWayAreRemovedOnceTheirWriterHasEnded) {
  fs::create_directories(data());
  {
    auto database = testing::migrated_database(data() / "quorvel.db");
    testing::exec_sql(
        database,
        "CREATE TABLE filler(x); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT "
        "i+1 FROM c WHERE i<20000) INSERT INTO filler SELECT randomblob(100) FROM c;");
  }
  const std::string today = "2025-02-01";
  const auto temporaries = [&] {
    std::vector<std::string> names;
    for (const auto& name : backup_names()) {
      if (name.starts_with(copy_name(today) + ".")) names.push_back(name);
    }
    return names;
  };
  const pid_t killed = start_copy_and_stop(data(), today);
  ASSERT_GT(killed, 0);
  end_process(killed);
  const std::string killed_copy = copy_name(today) + "." + std::to_string(killed) + ".tmp";
  ASSERT_EQ(temporaries().front(), killed_copy);
  // A second launch copying at this very moment.
  const pid_t copying = start_copy_and_stop(data(), today);
  ASSERT_GT(copying, 0);
  const std::string live_copy = copy_name(today) + "." + std::to_string(copying) + ".tmp";
  ASSERT_TRUE(fs::exists(backups() / live_copy));
  // Names of other days' copies, for the pid of a live process that is not
  // writing them (a pid used again) and of one that has ended; an empty one
  // for a live pid is a copy that is just being created.
  const auto temporary = [](const std::string& date, pid_t writer) {
    return copy_name(date) + "." + std::to_string(writer) + ".tmp";
  };
  std::ofstream(backups() / temporary("2025-01-30", ::getpid())) << "partial";
  std::ofstream(backups() / temporary("2025-01-29", ::getpid())).flush();
  std::ofstream(backups() / temporary("2025-01-28", killed)).flush();
  std::ofstream(backups() / (temporary("2025-01-27", killed) + "-journal")) << "journal";

  {
    auto database = open_database(data() / "quorvel.db");
    ASSERT_TRUE(database);
    write_daily_backup(*database, data(), today, log_);
  }
  EXPECT_EQ(log_.str(), "");
  std::vector<std::string> left;
  for (const auto& name : backup_names()) {
    if (name != copy_name(today)) left.push_back(name);
  }
  // The copy in progress keeps its files (its journal, when SQLite keeps one).
  std::erase(left, live_copy + "-journal");
  EXPECT_EQ(left, (std::vector<std::string>{temporary("2025-01-29", ::getpid()), live_copy}));
  auto copy = open_database(backups() / copy_name(today));
  ASSERT_TRUE(copy);
  EXPECT_EQ(testing::query_text(*copy, "SELECT count(*) FROM filler"), "20000");

  end_process(copying);
  clear_abandoned_copies(backups());
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(BackupTest, CopiesAndTheirFolderAreOnlyForThisUser) {
  const mode_t before = ::umask(022);
  fs::create_directories(backups());
  fs::permissions(backups(), fs::perms(0755));
  touch(backups() / copy_name("2025-01-31"));
  fs::permissions(backups() / copy_name("2025-01-31"), fs::perms(0644));
  backup("2025-02-01");
  ::umask(before);
  EXPECT_EQ(log_.str(), "");
  const auto mode = [](const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode(backups()), 0700u);
  EXPECT_EQ(mode(backups() / copy_name("2025-02-01")), 0600u);
  EXPECT_EQ(mode(backups() / copy_name("2025-01-31")), 0600u);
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
  for (const auto& c : cases) {
    EXPECT_EQ(copies_to_prune(c.present, "2025-01-09", [](const fs::path&) { return true; }),
              c.pruned);
  }
}

TEST(BackupFiles, PruningKeepsTheNewestAndTheNewestThatRead) {
  const auto copy = [](int day) {
    return fs::path("b") /
           ("quorvel-2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ".db");
  };
  struct Case {
    const char* name;
    std::vector<int> damaged;
    std::vector<int> pruned;  // in the order deleted
  };
  // Copies of days 1 to 10; today is the 10th.
  const Case cases[] = {
      {"all read", {}, {1, 2, 3}},
      {"today's is damaged too", {10, 9, 8}, {8, 9, 1}},
      {"the older ones are damaged", {1, 2, 3}, {1, 2, 3}},
      // The newest that do not read fill the places of those missing.
      {"one old one reads", {9, 8, 7, 6, 5, 4, 3, 2}, {2, 3, 4}},
      {"two old ones read", {9, 8, 7, 6, 5, 4, 3}, {3, 4, 5}},
  };
  for (const auto& c : cases) {
    std::vector<fs::path> present;
    for (int day = 1; day <= 10; ++day) present.push_back(copy(day));
    std::vector<fs::path> judged;
    const auto readable = [&](const fs::path& path) {
      judged.push_back(path);
      for (int day : c.damaged) {
        if (path == copy(day)) return false;
      }
      return true;
    };
    std::vector<fs::path> expected;
    for (int day : c.pruned) expected.push_back(copy(day));
    EXPECT_EQ(copies_to_prune(present, "2025-01-10", readable), expected) << c.name;
    // Newest first, and never today's, which stays whatever it holds.
    EXPECT_TRUE(std::is_sorted(judged.rbegin(), judged.rend())) << c.name;
    EXPECT_EQ(std::count(judged.begin(), judged.end(), copy(10)), 0) << c.name;
  }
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
