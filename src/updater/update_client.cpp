#include "updater/update_client.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "common/bounded_json.h"
#include "common/whole_io.h"
#include "shell/spawn_setup.h"
#include "updater/release.h"

extern char** environ;

namespace quorvel {
namespace {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string system_error(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// The longest a download may last: the time-out to connect and again for
// the first bytes, then the largest installer allowed at the slowest speed
// allowed. The request's own rules (http_client.h) end every slower reply
// by then already; named once, the deadline also bounds the wait on the
// helper that runs the request. None without a slowest speed.
std::optional<int64_t> download_deadline_ms(const UpdateClientConfig& config) {
  if (config.min_bytes_per_second == 0) return std::nullopt;
  const uint64_t at_floor_ms =
      config.max_installer_bytes / config.min_bytes_per_second * 1000 +
      config.max_installer_bytes % config.min_bytes_per_second * 1000 / config.min_bytes_per_second;
  return 2 * std::max<int64_t>(config.timeout_ms, 0) + static_cast<int64_t>(at_floor_ms);
}

void default_end_process() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

Status start_detached_program(const std::string& bytes, const std::vector<std::string>& arguments) {
  // The program runs from an anonymous file that holds exactly the checked
  // bytes; nothing on disk can change them in between.
  FileDescriptor memory(::memfd_create("quorvel-installer", MFD_CLOEXEC));
  if (memory.get() < 0) return Failure{system_error("The installer cannot be prepared", errno)};
  if (const int error = write_all(memory.get(), bytes); error != 0) {
    return Failure{system_error("The installer cannot be prepared", error)};
  }
  // Above the descriptors that the child keeps, so that the move to 3 is a
  // real copy (which drops close-on-exec).
  FileDescriptor program(::fcntl(memory.get(), F_DUPFD_CLOEXEC, 10));
  if (program.get() < 0) return Failure{system_error("The installer cannot be prepared", errno)};

  constexpr int kProgramFd = 3;
  // A session of its own, so that it outlives this process and its
  // terminal; only the standard streams and the program itself are passed on.
  shell::SpawnSetup setup(POSIX_SPAWN_SETSID);
  if (!setup.ready() ||
      posix_spawn_file_actions_adddup2(&setup.actions, program.get(), kProgramFd) != 0 ||
      posix_spawn_file_actions_addclosefrom_np(&setup.actions, kProgramFd + 1) != 0) {
    return Failure{"The installer cannot be prepared"};
  }

  const std::string path = "/proc/self/fd/" + std::to_string(kProgramFd);
  std::vector<std::string> texts = {"quorvel-installer"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const int error =
      posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (error != 0) return Failure{system_error("The installer cannot start", error)};
  return {};
}

Result<std::unique_ptr<HttpUpdateClient>> HttpUpdateClient::create(UpdateClientConfig config) {
  auto key = parse_minisign_public_key(config.public_key);
  if (!key) return Failure{key.error()};
  if (!config.end_process) config.end_process = default_end_process;
  return std::unique_ptr<HttpUpdateClient>(new HttpUpdateClient(std::move(config), *key));
}

HttpUpdateClient::HttpUpdateClient(UpdateClientConfig config, MinisignPublicKey key)
    : config_(std::move(config)), key_(key) {}

HttpRequest HttpUpdateClient::request_for(const std::string& url, std::string accept) const {
  HttpRequest request;
  request.url = url;
  request.accept = std::move(accept);
  request.user_agent = "Quorvel/" + config_.running_version;
  request.timeout_ms = config_.timeout_ms;
  request.min_bytes_per_second = config_.min_bytes_per_second;
  request.ca_file = config_.ca_file;
  return request;
}

Result<std::optional<ReleaseRecord>> HttpUpdateClient::check_for_update() {
  if (config_.endpoints.empty()) return Failure{"No update endpoint is configured"};
  std::string last_error;
  // The first endpoint that answers with a release document decides.
  for (const std::string& endpoint : config_.endpoints) {
    HttpRequest request = request_for(endpoint, "application/json");
    request.total_timeout_ms = config_.timeout_ms;
    request.max_bytes = config_.max_feed_bytes;
    auto reply = http_get(request);
    if (!reply) {
      last_error = reply.error();
      continue;
    }
    if (reply->status < 200 || reply->status > 299) {
      last_error = "Update feed request failed with status: " + reply->reason;
      continue;
    }
    const auto document = parse_bounded_json(reply->body);
    if (document.is_discarded()) {
      last_error = "The update feed is not valid JSON";
      continue;
    }
    return update_from_release_json(document);
  }
  return Failure{last_error};
}

Result<std::string> HttpUpdateClient::download_update(const ReleaseRecord& release,
                                                      const OnPiece& on_piece) {
  HttpRequest request = request_for(release.download_url, "application/octet-stream");
  request.max_bytes = config_.max_installer_bytes;
  request.total_timeout_ms = download_deadline_ms(config_);
  auto reply = http_get(request, on_piece);
  if (!reply) return Failure{reply.error()};
  if (reply->status < 200 || reply->status > 299) {
    return Failure{"Download request failed with status: " + reply->reason};
  }
  if (Status verified = verify_update_signature(release, reply->body); !verified) {
    return Failure{verified.error()};
  }
  return std::move(reply->body);
}

Result<std::optional<ReleaseRecord>> HttpUpdateClient::update_from_release_json(
    const nlohmann::json& document) {
  return evaluate_release(document, config_.running_version);
}

Status HttpUpdateClient::verify_update_signature(const ReleaseRecord& release,
                                                 std::string_view bytes) {
  auto comment = verified_trusted_comment(key_, release.signature, bytes);
  if (!comment) return Failure{comment.error()};
  return check_signed_version(*comment, release, config_.running_version);
}

Status HttpUpdateClient::install_update(const ReleaseRecord&, const std::string& bytes) {
  std::vector<std::string> arguments = {"--passive"};
  if (config_.start_in_background) arguments.emplace_back("--background");
  if (config_.install_prefix) {
    arguments.emplace_back("--prefix");
    arguments.push_back(config_.install_prefix->string());
  }
  if (Status started = start_detached_program(bytes, arguments); !started) return started;
  config_.end_process();
  return {};
}

}  // namespace quorvel
