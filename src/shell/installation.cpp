#include "shell/installation.h"

#include <string_view>
#include <system_error>

namespace quorvel::shell {

std::filesystem::path installed_program_path(const std::string& exe_link_target) {
  constexpr std::string_view kDeleted = " (deleted)";
  std::string_view text = exe_link_target;
  std::error_code error;
  // A file that really has such a name is still there.
  if (text.ends_with(kDeleted) && !std::filesystem::exists(exe_link_target, error)) {
    text.remove_suffix(kDeleted.size());
  }
  std::filesystem::path path(text);
  const std::filesystem::path bin = path.parent_path();
  const std::filesystem::path versions = bin.parent_path().parent_path();
  if (bin.filename() == "bin" && versions.filename() == "quorvel-versions" &&
      versions.parent_path().filename() == "lib") {
    return versions.parent_path().parent_path() / "bin" / path.filename();
  }
  return path;
}

std::optional<std::filesystem::path> installation_prefix(const std::filesystem::path& program) {
  if (program.parent_path().filename() != "bin") return std::nullopt;
  return program.parent_path().parent_path();
}

std::filesystem::path running_program_path() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return installed_program_path(exe.string());
}

}  // namespace quorvel::shell
