#include "shell/save_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveNewFile, TakesTheFirstFreeNameAndNeverReplacesAFile) {
  testing::ScratchDir scratch;
  const fs::path folder = scratch.path() / "Downloads";  // missing: created
  const std::vector<std::string> expected = {"quorvel.json", "quorvel (1).json",
                                             "quorvel (2).json"};
  for (size_t i = 0; i < expected.size(); ++i) {
    auto saved = save_new_file(folder, "quorvel", ".json", "{\"n\":" + std::to_string(i) + "}");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, folder / expected[i]);
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(contents(folder / expected[i]), "{\"n\":" + std::to_string(i) + "}");
  }

  // A gap is filled; a dangling link under a name counts as taken and is not followed.
  fs::remove(folder / "quorvel (1).json");
  fs::create_symlink(scratch.path() / "target.json", folder / "quorvel (1).json");
  auto saved = save_new_file(folder, "quorvel", ".json", "x");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, folder / "quorvel (3).json");
  EXPECT_FALSE(fs::exists(scratch.path() / "target.json"));
}

TEST(SaveNewFile, AFolderThatCannotBeWrittenFailsAndLeavesNothing) {
  testing::ScratchDir scratch;
  std::ofstream(scratch.path() / "file") << "x";
  auto under_file = save_new_file(scratch.path() / "file" / "dl", "quorvel", ".json", "{}");
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error(), "Not a directory");
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"file"});

  if (::geteuid() == 0) return;  // root writes into any folder
  fs::permissions(scratch.path(), fs::perms::owner_read | fs::perms::owner_exec);
  for (const fs::path& folder : {scratch.path(), scratch.path() / "Downloads"}) {
    auto saved = save_new_file(folder, "quorvel", ".json", "{}");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Permission denied");
  }
  fs::permissions(scratch.path(), fs::perms::owner_all);
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"file"});
}

TEST(SaveNewFile, AFullDiskFailsAndRemovesThePartFile) {
  // A disk that fills part-way through, played by a file size limit in a
  // child process.
  testing::ScratchDir scratch;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto saved = save_new_file(scratch.path(), "quorvel", ".json", "more than four bytes");
    ::_exit(!saved.ok() && saved.error() == "File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(names_in(scratch.path()).empty());
}

}  // namespace
}  // namespace quorvel::shell
