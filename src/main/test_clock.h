#pragma once

// For benchmarks of test builds only (-DQUORVEL_AUTOMATION=ON): the system
// clock moved by an offset that a driver can change while the program runs,
// so that a soak run can roll the day over without waiting for it. The
// offset is read, as decimal milliseconds, from the file the environment
// variable QUORVEL_TEST_CLOCK_FILE names, at every reading of the time; an
// unreadable file counts as 0. A user's build has no such clock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "scheduler/clock.h"

namespace quorvel {

class OffsetFileClock final : public Clock {
 public:
  explicit OffsetFileClock(std::filesystem::path file) : file_(std::move(file)) {}

  int64_t now_ms() override;
  void sleep_ms(int64_t ms) override { system_.sleep_ms(ms); }
  std::optional<std::string> local_date(int64_t ms) override { return system_.local_date(ms); }
  std::optional<std::string> local_time(int64_t ms) override { return system_.local_time(ms); }

  // The offset the file holds now.
  int64_t offset_ms() const;

 private:
  const std::filesystem::path file_;
  SystemClock system_;
};

}  // namespace quorvel
