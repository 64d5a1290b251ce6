// The program's `http_get`: the request runs in the helper process
// (http_helper.h), started here and waited for.

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/modules.h"
#include "updater/http_client.h"
#include "updater/http_helper.h"

extern char** environ;

namespace quorvel {
namespace {

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class SpawnSetup {
 public:
  SpawnSetup() {
    attributes_ready_ = posix_spawnattr_init(&attributes) == 0;
    actions_ready_ = posix_spawn_file_actions_init(&actions) == 0;
  }
  ~SpawnSetup() {
    if (attributes_ready_) posix_spawnattr_destroy(&attributes);
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  bool ready() const { return attributes_ready_ && actions_ready_; }

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;

 private:
  bool attributes_ready_ = false;
  bool actions_ready_ = false;
};

std::string cannot_start(const std::string& why) { return "The HTTP client cannot start: " + why; }

// Starts the helper with `child_end` as its standard input and output.
Result<pid_t> start_helper(int child_end) {
  const std::string path = (shell::module_folder() / kHttpHelperFile).string();
  SpawnSetup setup;
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  // Default signal handling and no blocked signals, whatever this thread
  // has; only the standard streams are passed on.
  if (!setup.ready() ||
      posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) !=
          0 ||
      posix_spawnattr_setsigmask(&setup.attributes, &no_signals) != 0 ||
      posix_spawnattr_setsigdefault(&setup.attributes, &all_signals) != 0 ||
      posix_spawn_file_actions_adddup2(&setup.actions, child_end, STDIN_FILENO) != 0 ||
      posix_spawn_file_actions_adddup2(&setup.actions, child_end, STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1) != 0) {
    return Failure{cannot_start("no process")};
  }
  std::string name = kHttpHelperFile;
  char* argv[] = {name.data(), nullptr};
  pid_t child = 0;
  const int error =
      posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, argv, environ);
  if (error != 0) return Failure{cannot_start(path + ": " + std::strerror(error))};
  return child;
}

bool send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Not SIGPIPE when the helper is gone: its outcome tells.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool receive_exactly(int fd, char* buffer, size_t size) {
  size_t received = 0;
  while (received < size) {
    const ssize_t n = ::recv(fd, buffer + received, size - received, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    received += static_cast<size_t>(n);
  }
  return true;
}

// Once the program has what it needs, or stops reading: closing its end
// makes a helper that still writes end (SIGPIPE), then it is waited for.
class RunningHelper {
 public:
  RunningHelper(Socket& ours, pid_t child) : ours_(ours), child_(child) {}
  ~RunningHelper() {
    ours_.reset();
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  RunningHelper(const RunningHelper&) = delete;
  RunningHelper& operator=(const RunningHelper&) = delete;

 private:
  Socket& ours_;
  pid_t child_;
};

}  // namespace

Result<HttpReply> http_get(const HttpRequest& request, const OnPiece& on_piece) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return Failure{cannot_start(std::strerror(errno))};
  }
  Socket ours(ends[0]);
  Socket theirs(ends[1]);
  auto child = start_helper(theirs.get());
  if (!child) return Failure{child.error()};
  theirs.reset();

  const RunningHelper running(ours, *child);
  if (!send_all(ours.get(), encode_http_request(request)) || ::shutdown(ours.get(), SHUT_WR) != 0) {
    return Failure{"The HTTP client gave no answer"};
  }
  return read_http_frames(
      [&ours](char* buffer, size_t size) { return receive_exactly(ours.get(), buffer, size); },
      request.max_bytes, on_piece);
}

}  // namespace quorvel
