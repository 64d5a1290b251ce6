#pragma once

// Helper programs: rare work whose libraries are large (the updater's HTTPS
// client, the chime's sound output) runs in a program of its own in the
// module folder (modules.h), started for the work and ended with it. Loaded
// into this long-lived process instead, those libraries stay mapped for
// good (OpenSSL cannot even be unloaded).
//
// The helper's standard input and output are one local socket, its other
// descriptors closed, its signals at their defaults; standard error is the
// program's.
//
// Thread-safety: each helper belongs to the thread that started it.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvel::shell {

class HelperProcess {
 public:
  // Starts the helper program `name` of the module folder; the error text
  // names its path and the cause.
  static Result<HelperProcess> start(const std::string& name);

  // Closes this end (a helper that still writes then ends with SIGPIPE) and
  // waits for the helper to end.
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

 private:
  HelperProcess(int socket, pid_t child) : socket_(socket), child_(child) {}

  int socket_;
  pid_t child_;
};

}  // namespace quorvel::shell
