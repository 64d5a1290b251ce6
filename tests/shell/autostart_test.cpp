#include "shell/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

class AutostartTest : public ::testing::Test {
 protected:
  AutostartTest() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-autostart-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  ~AutostartTest() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  const fs::path entry = dir_ / "config" / "autostart" / "com.quorvel.desktop.desktop";
  ASSERT_EQ(*autostart_entry_path(), entry);
  ASSERT_TRUE(enable_autostart_entry());
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"" + program.string() + "\" --background\n"), std::string::npos)
      << text;
  EXPECT_TRUE(enable_autostart_entry());  // replacing is fine
  ASSERT_TRUE(disable_autostart_entry());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(disable_autostart_entry());  // already gone is fine
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));
}

TEST_F(AutostartTest, FallsBackToHomeConfig) {
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(*autostart_entry_path(),
            dir_ / ".config" / "autostart" / "com.quorvel.desktop.desktop");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(*autostart_entry_path(),
            dir_ / ".config" / "autostart" / "com.quorvel.desktop.desktop");
  unsetenv("HOME");
  EXPECT_FALSE(autostart_entry_path());
}

TEST_F(AutostartTest, ExecArgumentsAreQuotedAndEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/quorvel", R"("/usr/bin/quorvel")"},
      {"/opt/My Apps/quorvel", R"("/opt/My Apps/quorvel")"},
      {"/opt/100%/q", R"("/opt/100%%/q")"},
      {"/opt/\"q\"/$HOME/`x`", R"("/opt/\\"q\\"/\\$HOME/\\`x\\`")"},
      {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
      {"/opt/it's;&|<>*?#()~", R"("/opt/it's;&|<>*?#()~")"},
  };
  for (const auto& [argument, expected] : cases) {
    auto quoted = desktop_exec_argument(argument);
    ASSERT_TRUE(quoted) << argument;
    EXPECT_EQ(*quoted, expected) << argument;
  }
  EXPECT_TRUE(desktop_exec_argument("/opt/مواقيت/ß/q"));
  for (const char* refused : {"/opt/new\nline", "/opt/\xE9t\xE9/q", "/opt/\xC0\xAF/q",
                              "/opt/\xED\xA0\x80/q", "/opt/\xE2\x82"}) {
    EXPECT_FALSE(desktop_exec_argument(refused)) << refused;
  }
}

}  // namespace
}  // namespace quorvel::shell
