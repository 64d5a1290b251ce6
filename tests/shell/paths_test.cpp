#include "shell/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/scoped_environment.h"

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

}  // namespace
}  // namespace quorvel::shell
