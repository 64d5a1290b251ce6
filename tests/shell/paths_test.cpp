#include "shell/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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

}  // namespace
}  // namespace quorvel::shell
