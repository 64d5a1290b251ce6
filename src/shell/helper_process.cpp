#include "shell/helper_process.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/modules.h"
#include "shell/spawn_setup.h"

extern char** environ;

namespace quorvel::shell {
Result<HelperProcess> HelperProcess::start(const std::string& name) {
  const std::string path = (module_folder() / name).string();
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return Failure{path + ": " + std::strerror(errno)};
  }
  SpawnSetup setup;
  int error = 0;
  if (!setup.ready() ||
      posix_spawn_file_actions_adddup2(&setup.actions, ends[1], STDIN_FILENO) != 0 ||
      posix_spawn_file_actions_adddup2(&setup.actions, ends[1], STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1) != 0) {
    error = ENOMEM;
  }
  pid_t child = 0;
  if (error == 0) {
    char* argv[] = {const_cast<char*>(name.c_str()), nullptr};
    error = posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, argv, environ);
  }
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    return Failure{path + ": " + std::strerror(error)};
  }
  return HelperProcess(ends[0], child);
}

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : socket_(other.socket_), child_(other.child_) {
  other.socket_ = -1;
  other.child_ = -1;
}

HelperProcess::~HelperProcess() {
  if (socket_ >= 0) ::close(socket_);
  if (child_ > 0) {
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool HelperProcess::send(std::string_view bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Not SIGPIPE when the helper is gone: the caller hears it here.
    const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool HelperProcess::finish_sending() { return ::shutdown(socket_, SHUT_WR) == 0; }

bool HelperProcess::receive(char* buffer, size_t size) {
  size_t received = 0;
  while (received < size) {
    const ssize_t n = ::recv(socket_, buffer + received, size - received, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    received += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace quorvel::shell
