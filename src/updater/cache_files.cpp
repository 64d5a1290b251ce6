#include "updater/cache_files.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>

#include "shell/paths.h"

namespace quorvel {
namespace {

std::string describe(const std::filesystem::path& path, const std::string& error) {
  return path.filename().string() + ": " + error;
}

}  // namespace

Result<std::string> read_cache_file(const std::filesystem::path& path) {
  // A folder or a pipe of that name opens too, and would report an absurd
  // size or block: only a regular file is read.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) return Failure{describe(path, error.message())};
  if (!std::filesystem::is_regular_file(status)) return Failure{describe(path, "not a file")};
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return Failure{describe(path, std::strerror(errno))};
  const std::streamoff size = file.tellg();
  if (size < 0) return Failure{describe(path, "read error")};
  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::exception&) {
    return Failure{describe(path, "too large to read")};
  }
  file.seekg(0);
  file.read(bytes.data(), size);
  if (file.gcount() != size) return Failure{describe(path, "read error")};
  return bytes;
}

Status write_cache_file(const std::filesystem::path& path, std::string_view bytes) {
  return shell::write_new_file(path, bytes);
}

bool cache_entry_exists(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::exists(status);
}

Status remove_cache_entry(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) return Failure{describe(path, error.message())};
  return {};
}

}  // namespace quorvel
