#pragma once

// Stand-in helper programs (shell/helper_process.h): shell scripts in a
// scratch folder that greet as a build and then do what a test needs of
// them, and the child processes a test leaves behind.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/helper_greeting.h"

namespace quorvel::testing {

// An identity no build has.
inline constexpr char kOtherBuild[] = "0.0.1 build 000000000000";

// Writes the executable `folder`/`name`: greets as `identity`, takes the
// program's greeting, then runs `body` (sh).
inline void write_stand_in_helper(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& body,
                                  std::string_view identity = shell::build_identity()) {
  const std::filesystem::path path = folder / name;
  {
    std::ofstream script(path, std::ios::binary | std::ios::trunc);
    script << "#!/bin/sh\nprintf '%s' '" << shell::greeting_line(identity)
           << "'\nread -r greeting\n"
           << body << "\n";
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// For a test that stops a helper (SIGSTOP): moves the test process, and the
// helpers it starts, into a process group of its own. When a process ends
// and so leaves a group with stopped members and no link to another group
// of the session (an orphaned group), the kernel sends that group SIGHUP and
// SIGCONT, and the helper, its signals at their defaults, dies of the
// SIGHUP. In ctest's group any test that ends could do that; a group of the
// test's own stays linked to ctest's through the test process while it runs.
inline void own_process_group() { (void)::setpgid(0, 0); }

// The children of this process, ended or not: none once every helper it
// started has been reaped.
inline std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream listed(task.path() / "children");
    pid_t child = 0;
    while (listed >> child) children.push_back(child);
  }
  return children;
}

// The children started since it was made that are still there, ended or
// not. Children of earlier tests in the same process (an installer started
// detached) do not count.
class NewChildren {
 public:
  NewChildren() : before_(child_processes()) {}

  std::vector<pid_t> now() const {
    std::vector<pid_t> children = child_processes();
    std::erase_if(children, [this](pid_t child) {
      return std::find(before_.begin(), before_.end(), child) != before_.end();
    });
    return children;
  }

 private:
  std::vector<pid_t> before_;
};

}  // namespace quorvel::testing
