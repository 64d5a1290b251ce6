#include "shell/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/scoped_environment.h"
#include "support/scratch_dir.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

class AutostartTest : public ::testing::Test {
 protected:
  AutostartTest() { environment_.set("XDG_CONFIG_HOME", (dir_ / "config").c_str()); }

  testing::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
  testing::ScopedEnvironment environment_;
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
  // The session skips the entry once the program is gone, and shows the
  // installed entry's icon beside it.
  EXPECT_NE(text.find("\nTryExec=" + program.string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=com.quorvel.desktop\n"), std::string::npos) << text;
  EXPECT_TRUE(enable_autostart_entry());  // replacing is fine
  ASSERT_TRUE(disable_autostart_entry());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(disable_autostart_entry());  // already gone is fine
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));
}

TEST_F(AutostartTest, FallsBackToHomeConfig) {
  environment_.set("XDG_CONFIG_HOME", "relative/dir");
  environment_.set("HOME", dir_.c_str());
  EXPECT_EQ(*autostart_entry_path(),
            dir_ / ".config" / "autostart" / "com.quorvel.desktop.desktop");
  environment_.set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(*autostart_entry_path(),
            dir_ / ".config" / "autostart" / "com.quorvel.desktop.desktop");
  environment_.set("HOME", nullptr);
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

TEST_F(AutostartTest, TryExecKeepsThePathWithTheKeyFilesEscapes) {
  auto text = autostart_entry_text(R"(/opt/My Apps\q/quorvel)");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nTryExec=/opt/My Apps\\\\q/quorvel\n"), std::string::npos) << *text;
  EXPECT_FALSE(autostart_entry_text("/opt/new\nline/quorvel"));
}

}  // namespace
}  // namespace quorvel::shell
