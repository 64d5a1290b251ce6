#include "shell/installation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

TEST(Installation, NamesTheProgramByThePathThatStaysAndItsPrefix) {
  testing::ScratchDir scratch;
  // A file that really ends in " (deleted)" and is there keeps its name.
  const fs::path kept = scratch.path() / "odd (deleted)";
  std::ofstream(kept) << "x";
  struct Case {
    std::string exe_target;
    fs::path program;
    std::optional<fs::path> prefix;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/quorvel", "/usr/bin/quorvel", "/usr"},
      {"/usr/bin/quorvel (deleted)", "/usr/bin/quorvel", "/usr"},
      {"/home/u/.local/bin/quorvel (deleted)", "/home/u/.local/bin/quorvel", "/home/u/.local"},
      {"/opt/q (deleted) (deleted)", "/opt/q (deleted)", std::nullopt},
      {kept.string(), kept, std::nullopt},
      // A version of a per-user installation: the link that leads to it.
      {"/home/u/.local/lib/quorvel-versions/0.3.0.x1Y2z3/bin/quorvel", "/home/u/.local/bin/quorvel",
       "/home/u/.local"},
      {"/opt/apps/lib/quorvel-versions/installed.AbCdEf/bin/quorvel (deleted)",
       "/opt/apps/bin/quorvel", "/opt/apps"},
      // Only that layout.
      {"/opt/apps/lib64/quorvel-versions/0.3.0.x1Y2z3/bin/quorvel",
       "/opt/apps/lib64/quorvel-versions/0.3.0.x1Y2z3/bin/quorvel",
       "/opt/apps/lib64/quorvel-versions/0.3.0.x1Y2z3"},
      {"/opt/apps/lib/quorvel-versions/0.3.0.x1Y2z3/quorvel",
       "/opt/apps/lib/quorvel-versions/0.3.0.x1Y2z3/quorvel", std::nullopt},
      // A build tree.
      {"/src/quorvel/build/app/src/main/quorvel", "/src/quorvel/build/app/src/main/quorvel",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const fs::path program = installed_program_path(c.exe_target);
    EXPECT_EQ(program, c.program) << c.exe_target;
    EXPECT_EQ(installation_prefix(program), c.prefix) << c.exe_target;
  }
}

}  // namespace
}  // namespace quorvel::shell
