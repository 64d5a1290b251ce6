#include "shell/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "common/whole_io.h"

namespace quorvel::shell {
namespace {

// Names tried before giving up: "quorvel.json" and "quorvel (1).json" up to
// "quorvel (9999).json".
constexpr int kMaxNumber = 9999;

std::string system_reason(int error) { return std::generic_category().message(error); }

}  // namespace

int create_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                    bool flush) {
  // O_EXCL: an existing file, or a link planted under the name, is never written through.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  int error = write_all(fd, bytes);
  // A full disk may show only here, or at close.
  if (error == 0 && flush && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                            std::string_view stem, std::string_view extension,
                                            std::string_view text) {
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) return Failure{created.message()};

  for (int number = 0; number <= kMaxNumber; ++number) {
    std::string name(stem);
    if (number > 0) name += " (" + std::to_string(number) + ")";
    name += extension;
    const std::filesystem::path path = folder / name;
    const int error = create_new_file(path, text, 0666, true);
    if (error == EEXIST) continue;
    if (error != 0) return Failure{system_reason(error)};
    return path;
  }
  return Failure{system_reason(EEXIST)};
}

}  // namespace quorvel::shell
