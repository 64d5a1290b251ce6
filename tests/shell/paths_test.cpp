#include "shell/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/scratch_dir.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;
using Environment = testing::ScopedEnvironment;

TEST(Paths, DataFolderComesFromTheEnvironmentAndIgnoresRelativeBaseFolders) {
  struct Case {
    const char* appdata;
    const char* data_home;
    const char* home;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {"/roam", "/data", "/home/u", fs::path("/roam")},
      {nullptr, "/data", "/home/u", fs::path("/data")},
      {nullptr, nullptr, "/home/u", fs::path("/home/u/.local/share")},
      {nullptr, "", "/home/u", fs::path("/home/u/.local/share")},
      // A relative base folder would move the data with the working folder.
      {nullptr, "data", "/home/u", fs::path("/home/u/.local/share")},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    Environment env{{"APPDATA", c.appdata}, {"XDG_DATA_HOME", c.data_home}, {"HOME", c.home}};
    auto dir = roaming_data_dir();
    ASSERT_EQ(dir.ok(), c.expected.has_value()) << (c.data_home ? c.data_home : "-");
    if (c.expected) {
      EXPECT_EQ(*dir, *c.expected);
    }
  }
}

TEST(Paths, CacheFolderIgnoresRelativeBaseFoldersAndFindsTheHomeWithoutHome) {
  {
    Environment env{{"XDG_CACHE_HOME", "/cache"}, {"HOME", "/home/u"}};
    EXPECT_EQ(user_cache_dir("com.quorvel.desktop"), fs::path("/cache/com.quorvel.desktop"));
  }
  {
    Environment env{{"XDG_CACHE_HOME", "cache"}, {"HOME", "/home/u"}};
    EXPECT_EQ(user_cache_dir("com.quorvel.desktop"),
              fs::path("/home/u/.cache/com.quorvel.desktop"));
  }
  const passwd* account = ::getpwuid(::getuid());
  if (account != nullptr && account->pw_dir != nullptr && *account->pw_dir != '\0') {
    Environment env{{"XDG_CACHE_HOME", nullptr}, {"HOME", nullptr}};
    EXPECT_EQ(user_cache_dir("com.quorvel.desktop"),
              fs::path(account->pw_dir) / ".cache" / "com.quorvel.desktop");
  }
}

TEST(Paths, DownloadFolderIsTheUserDirsEntryElseTheHome) {
  testing::ScratchDir config;
  struct Case {
    std::string file;  // user-dirs.dirs, or "-" for none
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"-", "/home/u"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n",
       "/home/u/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"/srv/Téléchargements\"\n", "/srv/Téléchargements"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", "/home/u/My \"Files\""},
      // "$HOME/" alone means the folder is switched off: the home itself.
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/u"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/u"},
      // Neither "$HOME" nor absolute, unclosed, or another key: no folder.
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", "/home/u"},
      {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/x\"\n", "/home/u"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", "/home/u"},
      {"XDG_DOWNLOAD_DIRS=\"/elsewhere\"\n", "/home/u"},
      {"XDG_DOWNLOAD_DIR=\"/first\"\nXDG_DOWNLOAD_DIR=\"/second\"\n", "/second"},
  };
  for (const auto& c : cases) {
    fs::remove(config.path() / "user-dirs.dirs");
    if (c.file != "-") std::ofstream(config.path() / "user-dirs.dirs") << c.file;
    Environment env{{"XDG_CONFIG_HOME", config.path().c_str()}, {"HOME", "/home/u"}};
    auto dir = user_download_dir();
    ASSERT_TRUE(dir.ok()) << c.file;
    EXPECT_EQ(*dir, c.expected) << c.file;
  }
  // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
  testing::ScratchDir home;
  fs::create_directories(home.path() / ".config");
  std::ofstream(home.path() / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n";
  Environment env{{"XDG_CONFIG_HOME", nullptr}, {"HOME", home.path().c_str()}};
  EXPECT_EQ(*user_download_dir(), home.path() / "dl");
}

std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Without a home the cache falls into the shared temporary folder, where
// another user may have made the folder first.
TEST(Paths, TheTemporaryCacheFolderIsUsedOnlyWhenItIsThisUsersPrivateFolder) {
  testing::ScratchDir scratch;
  const fs::path shared = scratch.path() / "tmp";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  Environment env{{"TMPDIR", shared.c_str()}};
  const fs::path elsewhere = scratch.path() / "elsewhere";
  fs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    bool usable;
  };
  const std::vector<Case> cases = {
      {"missing: made private", [](const fs::path&) {}, true},
      {"already private", [](const fs::path& f) { ::mkdir(f.c_str(), 0700); }, true},
      {"a link to a private folder",
       [&](const fs::path& f) { fs::create_directory_symlink(elsewhere, f); }, false},
      {"writable by all",
       [](const fs::path& f) {
         ::mkdir(f.c_str(), 0700);
         ::chmod(f.c_str(), 0777);
       },
       false},
      {"writable by the group",
       [](const fs::path& f) {
         ::mkdir(f.c_str(), 0700);
         ::chmod(f.c_str(), 0770);
       },
       false},
      {"a file", [](const fs::path& f) { std::ofstream(f) << "x"; }, false},
      {"another user's",
       [](const fs::path& f) {
         ::mkdir(f.c_str(), 0700);
         if (::chown(f.c_str(), ::getuid() + 1, ::getgid()) != 0) ::chmod(f.c_str(), 0777);
       },
       false},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "app-" + std::to_string(index++);
    c.arrange(shared / name);
    const fs::path folder = private_temporary_folder(name);
    if (c.usable) {
      EXPECT_EQ(folder, shared / name) << c.name;
      struct stat info {};
      ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << c.name;
      EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
    } else {
      EXPECT_TRUE(folder.empty()) << c.name << ": " << folder;
    }
  }
}

TEST(Paths, ANewFileReplacesALinkOrFileInItsPlaceAndNeverWritesThroughIt) {
  testing::ScratchDir scratch;
  const fs::path victim = scratch.path() / "victim";
  std::ofstream(victim) << "precious";
  const fs::path target = scratch.path() / "icon.png";

  fs::create_symlink(victim, target);
  ASSERT_TRUE(write_new_file(target, "new bytes"));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_text(target), "new bytes");
  EXPECT_EQ(read_text(victim), "precious");

  // A dangling link: following it would create the file where it points.
  fs::remove(target);
  fs::create_symlink(scratch.path() / "planted", target);
  ASSERT_TRUE(write_new_file(target, "again"));
  EXPECT_FALSE(fs::exists(scratch.path() / "planted"));
  EXPECT_EQ(read_text(target), "again");

  // A hard link shares the victim's bytes; it is replaced, not truncated.
  fs::remove(target);
  fs::create_hard_link(victim, target);
  ASSERT_TRUE(write_new_file(target, "third"));
  EXPECT_EQ(read_text(victim), "precious");
  EXPECT_EQ(read_text(target), "third");
  struct stat info {};
  ASSERT_EQ(::lstat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  fs::remove(target);
  fs::create_directory(target);
  const Status refused = write_new_file(target, "x");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("icon.png"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace quorvel::shell
