#pragma once

// Helper programs: rare work whose libraries are large (the updater's HTTPS
// client, the chime's sound output) runs in a program of its own in the
// module folder (modules.h), started for the work and ended with it. Loaded
// into this long-lived process instead, those libraries stay mapped for
// good (OpenSSL cannot even be unloaded).
//
// The helper's standard input and output are one local socket, its other
// descriptors closed, its signals at their defaults; standard error is the
// program's. Both ends first exchange their greeting (helper_greeting.h): a
// helper of another build is refused before anything else is said.
//
// A helper never holds its caller for longer than its limits allow: one that
// stops answering (stopped, wedged on a server, looping) is killed and
// reaped, and the call that waited on it fails.
//
// Thread-safety: each helper belongs to the thread that started it.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvel::shell {

struct HelperLimits {
  // The longest wait for any one step: the greeting, a byte to arrive or be
  // taken, the helper's end. Each byte that moves starts the wait anew, so
  // slow but steady work goes on.
  std::chrono::milliseconds quiet{10000};
  // When set, the whole life of the helper, from its start.
  std::optional<std::chrono::milliseconds> total;
};

class HelperProcess {
 public:
  // Starts the helper program `name` of the module folder and exchanges the
  // greeting; the error text names its path and the cause, also a helper of
  // another build.
  static Result<HelperProcess> start(const std::string& name, HelperLimits limits = {});

  // Closes this end (a helper that still writes then ends with SIGPIPE) and
  // waits for the helper to end, within the limits; past them it is killed.
  // Either way it is reaped.
  ~HelperProcess();
  HelperProcess(HelperProcess&& other) noexcept;
  HelperProcess& operator=(HelperProcess&&) = delete;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Writes all of `bytes` to the helper's input; false once it is gone.
  bool send(std::string_view bytes);
  // Ends the helper's input; it reads the end of the stream.
  bool finish_sending();
  // Reads exactly `size` bytes of the helper's output; false at its end.
  bool receive(char* buffer, size_t size);
  // Waits for the helper to end; false when it had to be killed.
  bool wait_for_end();

  // After a false answer: why the helper was killed, when it outlasted its
  // limits ("no answer for 1500 ms"); empty when it ended by itself.
  const std::string& overran() const { return overran_; }

 private:
  using Clock = std::chrono::steady_clock;

  HelperProcess(int socket, pid_t child, int pidfd, HelperLimits limits);

  // Until when the current step may wait.
  Clock::time_point step_deadline() const;
  // Waits for `events` on `fd` until the step's deadline; past it, kills the
  // helper and answers false.
  bool wait_for(int fd, short events);
  // Moves `size` bytes over the socket, `step(done)` making one non-blocking
  // call of send or recv; waits for `events` while the socket is not ready.
  // False once the helper is gone or was killed.
  template <typename Step>
  bool transfer(size_t size, short events, Step step);
  bool receive_greeting(std::string& line);
  void kill_and_reap(std::string why);
  void reap();

  int socket_;
  pid_t child_;
  int pidfd_;  // -1 where the system has none: then polled for
  HelperLimits limits_;
  Clock::time_point started_;
  Clock::time_point last_progress_;
  std::string overran_;
};

}  // namespace quorvel::shell
