#include "shell/modules.h"

#include <mutex>
#include <system_error>

namespace quorvel::shell {
namespace {

std::mutex g_mutex;

// Built on first use: a test sets it from a static initialiser of its own.
std::filesystem::path& folder_for_tests() {  // guarded by g_mutex
  static std::filesystem::path folder;
  return folder;
}

std::filesystem::path executable_folder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

}  // namespace

std::filesystem::path module_folder() {
  {
    std::lock_guard lock(g_mutex);
    if (!folder_for_tests().empty()) return folder_for_tests();
  }
  static const std::filesystem::path folder =
      (executable_folder() / QUORVEL_MODULE_DIR_FROM_BIN).lexically_normal();
  return folder;
}

void set_module_folder_for_tests(std::filesystem::path folder) {
  std::lock_guard lock(g_mutex);
  folder_for_tests() = std::move(folder);
}

}  // namespace quorvel::shell
