#include "shell/helper_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "shell/helper_greeting.h"
#include "shell/modules.h"
#include "support/scratch_dir.h"
#include "support/stand_in_helpers.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using shell::HelperProcess;

constexpr char kName[] = "quorvel-stand-in";

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HelperProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { shell::set_module_folder_for_tests(folder.path()); }

  std::string path() const { return (folder.path() / kName).string(); }

  testing::ScratchDir folder;
  const testing::NewChildren children;
};

// Helpers that stop answering at each step: every call that waits on one
// comes back with an error naming the limit it passed, and the helper is
// gone, reaped, though none of them would end by itself for a minute.
TEST_F(HelperProcessTest, AHelperThatStopsAnsweringIsEndedAndReaped) {
  testing::own_process_group();
  // The helpers that fall silent are cut off after 300 ms. The one that
  // trickles forks a `sleep` for every byte, which a loaded machine can hold
  // up for longer than that, so its silences get a wider limit: only the
  // whole-life limit may end it.
  const shell::HelperLimits silent{300ms, 2000ms};
  const shell::HelperLimits trickling{1500ms, 3000ms};
  const std::string big(8 << 20, 'x');
  const struct {
    const char* name;
    std::string body;
    shell::HelperLimits limits;
    std::function<bool(HelperProcess&)> call;
    std::string overran;
  } cases[] = {
      {"reads its request, then sleeps", "cat >/dev/null\nexec sleep 60", silent,
       [](HelperProcess& h) {
         char byte = 0;
         return h.send("request") && h.finish_sending() && h.receive(&byte, 1);
       },
       "no answer for 300 ms"},
      {"stops itself after its first frame", "cat >/dev/null\nprintf P\nkill -STOP $$", silent,
       [](HelperProcess& h) {
         char frame[2] = {};
         return h.finish_sending() && h.receive(frame, 1) && frame[0] == 'P' &&
                h.receive(frame + 1, 1);
       },
       "no answer for 300 ms"},
      {"answers a little now and then, for ever", "while :; do printf .; sleep 0.1; done",
       trickling,
       [](HelperProcess& h) {
         char byte = 0;
         while (h.receive(&byte, 1)) {
         }
         return false;
       },
       "not done within 3000 ms"},
      {"takes none of its input", "exec sleep 60", silent,
       [&big](HelperProcess& h) { return h.send(big); }, "no answer for 300 ms"},
      {"never ends", "cat >/dev/null\nexec sleep 60", silent,
       [](HelperProcess& h) { return h.finish_sending() && h.wait_for_end(); },
       "no answer for 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_stand_in_helper(folder.path(), kName, c.body);
    auto helper = HelperProcess::start(kName, c.limits);
    ASSERT_TRUE(helper) << helper.error();
    EXPECT_FALSE(c.call(*helper));
    EXPECT_EQ(helper->overran(), c.overran);
    EXPECT_TRUE(children.now().empty());
  }
}

// Dropped while it still runs, a helper is ended too: the caller does not
// wait on it for ever.
TEST_F(HelperProcessTest, AHelperLeftRunningIsEndedWhenDropped) {
  testing::write_stand_in_helper(folder.path(), kName, "exec sleep 60");
  {
    auto helper = HelperProcess::start(kName, {300ms, std::nullopt});
    ASSERT_TRUE(helper) << helper.error();
    ASSERT_EQ(children.now().size(), 1u);
  }
  EXPECT_TRUE(children.now().empty());
}

TEST_F(HelperProcessTest, OnlyAHelperOfThisBuildIsTaken) {
  const struct {
    const char* name;
    std::string script;
    std::string error;
  } cases[] = {
      {"another build",
       "#!/bin/sh\nprintf '%s' '" + shell::greeting_line(testing::kOtherBuild) +
           "'\nexec sleep 60\n",
       path() + " is of another build (0.0.1 build 000000000000); this program is of build " +
           std::string(shell::build_identity())},
      {"a helper from before greetings, which waits for its input",
       "#!/bin/sh\ncat >/dev/null\nexec sleep 60\n",
       path() + ": no greeting, no answer for 300 ms"},
      {"something else on its first line", "#!/bin/sh\necho hello\nexec sleep 60\n",
       path() + " is not a helper of this program: it gave no greeting"},
      {"a helper that ends at once", "#!/bin/sh\nexit 0\n", path() + ": ended without a greeting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder.path() / kName, std::ios::binary | std::ios::trunc) << c.script;
    std::filesystem::permissions(folder.path() / kName, std::filesystem::perms::owner_all);
    auto helper = HelperProcess::start(kName, {300ms, std::nullopt});
    ASSERT_FALSE(helper);
    EXPECT_EQ(helper.error(), c.error);
    EXPECT_TRUE(children.now().empty());
  }
  testing::write_stand_in_helper(folder.path(), kName, "cat");
  auto same = HelperProcess::start(kName, {300ms, std::nullopt});
  ASSERT_TRUE(same) << same.error();
  char echoed[2] = {};
  EXPECT_TRUE(same->send("ok") && same->finish_sending() && same->receive(echoed, 2));
  EXPECT_EQ(std::string(echoed, 2), "ok");
  EXPECT_TRUE(same->wait_for_end());
}

// The real helpers refuse a program of another build, and say so, before
// they read anything else.
TEST(HelperPrograms, RefuseAProgramOfAnotherBuild) {
  testing::ScratchDir scratch;
  for (const char* name : {"quorvel-http", "quorvel-chime"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path out = scratch.path() / "out";
    const std::filesystem::path err = scratch.path() / "err";
    const std::string command = "printf '%s{}' '" + shell::greeting_line(testing::kOtherBuild) +
                                "' | '" + QUORVEL_TEST_MODULE_DIR + "/" + name + "' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(file_bytes(out), shell::greeting_line());
    EXPECT_EQ(file_bytes(err),
              std::string(name) +
                  ": refused a program of another build (0.0.1 build 000000000000); this helper "
                  "is of build " +
                  std::string(shell::build_identity()) + "\n");
  }
}

}  // namespace
}  // namespace quorvel
