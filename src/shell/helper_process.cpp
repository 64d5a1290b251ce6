#include "shell/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <thread>

#include "shell/helper_greeting.h"
#include "shell/modules.h"
#include "shell/spawn_setup.h"

extern char** environ;

namespace quorvel::shell {
namespace {

// Where the system cannot hand out a descriptor for the child, its end is
// looked for this often.
constexpr std::chrono::milliseconds kEndPollInterval{20};

std::string milliseconds_text(std::chrono::milliseconds span) {
  return std::to_string(span.count()) + " ms";
}

}  // namespace

Result<HelperProcess> HelperProcess::start(const std::string& name, HelperLimits limits) {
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
  // This end never blocks: every wait on the helper is a poll with a limit.
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  // The child is not reaped before this, so the number still names it.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  HelperProcess helper(ends[0], child, pidfd, limits);

  // Both greetings fit the socket's buffer: neither end waits for the other
  // to read.
  (void)helper.send(greeting_line());
  std::string line;
  if (!helper.receive_greeting(line)) {
    if (!helper.overran_.empty()) return Failure{path + ": no greeting, " + helper.overran_};
    return Failure{path + ": ended without a greeting"};
  }
  const std::optional<std::string> identity = greeting_identity(line);
  if (identity != build_identity()) {
    helper.kill_and_reap("refused");
    if (!identity) return Failure{path + " is not a helper of this program: it gave no greeting"};
    return Failure{path + " is of another build (" + *identity + "); this program is of build " +
                   std::string(build_identity())};
  }
  return helper;
}

HelperProcess::HelperProcess(int socket, pid_t child, int pidfd, HelperLimits limits)
    : socket_(socket),
      child_(child),
      pidfd_(pidfd),
      limits_(limits),
      started_(Clock::now()),
      last_progress_(started_) {}

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : socket_(other.socket_),
      child_(other.child_),
      pidfd_(other.pidfd_),
      limits_(other.limits_),
      started_(other.started_),
      last_progress_(other.last_progress_),
      overran_(std::move(other.overran_)) {
  other.socket_ = -1;
  other.child_ = -1;
  other.pidfd_ = -1;
}

HelperProcess::~HelperProcess() {
  if (socket_ >= 0) ::close(socket_);
  if (child_ > 0) (void)wait_for_end();
  if (pidfd_ >= 0) ::close(pidfd_);
}

HelperProcess::Clock::time_point HelperProcess::step_deadline() const {
  const Clock::time_point quiet_end = last_progress_ + limits_.quiet;
  if (!limits_.total) return quiet_end;
  return std::min(quiet_end, started_ + *limits_.total);
}

bool HelperProcess::wait_for(int fd, short events) {
  for (;;) {
    const Clock::time_point deadline = step_deadline();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      const bool whole_life = limits_.total && deadline == started_ + *limits_.total;
      kill_and_reap(whole_life ? "not done within " + milliseconds_text(*limits_.total)
                               : "no answer for " + milliseconds_text(limits_.quiet));
      return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      kill_and_reap(std::string("cannot wait for it: ") + std::strerror(errno));
      return false;
    }
  }
}

bool HelperProcess::receive_greeting(std::string& line) {
  while (line.size() < kMaxGreetingBytes) {
    char byte = 0;
    if (!receive(&byte, 1)) return false;
    if (byte == '\n') return true;
    line += byte;
  }
  return true;  // too long for a greeting: refused as one
}

void HelperProcess::kill_and_reap(std::string why) {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);  // also ends a stopped helper
    reap();
  }
  overran_ = std::move(why);
}

void HelperProcess::reap() {
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

template <typename Step>
bool HelperProcess::transfer(size_t size, short events, Step step) {
  size_t done = 0;
  while (done < size && overran_.empty()) {
    const ssize_t n = step(done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      last_progress_ = Clock::now();
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(socket_, events)) return false;
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return done == size;
}

bool HelperProcess::send(std::string_view bytes) {
  return transfer(bytes.size(), POLLOUT, [&](size_t sent) {
    // Not SIGPIPE when the helper is gone: the caller hears it here.
    return ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
  });
}

bool HelperProcess::finish_sending() { return ::shutdown(socket_, SHUT_WR) == 0; }

bool HelperProcess::receive(char* buffer, size_t size) {
  return transfer(size, POLLIN, [&](size_t received) {
    return ::recv(socket_, buffer + received, size - received, MSG_DONTWAIT);
  });
}

bool HelperProcess::wait_for_end() {
  if (child_ <= 0) return overran_.empty();
  if (pidfd_ >= 0) {
    if (!wait_for(pidfd_, POLLIN)) return false;
    reap();
    return true;
  }
  for (;;) {
    const pid_t ended = ::waitpid(child_, nullptr, WNOHANG);
    if (ended == child_ || (ended < 0 && errno != EINTR)) {
      child_ = -1;
      return true;
    }
    if (Clock::now() >= step_deadline()) {
      kill_and_reap("not ended within " + milliseconds_text(limits_.quiet));
      return false;
    }
    std::this_thread::sleep_for(kEndPollInterval);
  }
}

}  // namespace quorvel::shell
