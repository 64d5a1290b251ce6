#pragma once

// The time source of the scheduler and the overlay: UTC milliseconds, the
// computer's local date and time of day, and sleeping.
//
// The program resolves its clock once at start (`clock_of`), the system
// clock unless a test or a tool hands another; every reader of the time on
// the reminder side (the scheduler thread, marking, deferrals) is handed
// that one, so a test can run a whole day in fake time.
//
// Thread-safety: `clock_of` may be called from any thread; a clock must
// outlive the threads that use it. `SystemClock` is stateless;
// `ManualClock` guards its time with its own mutex.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quorvel {

class Clock {
 public:
  virtual ~Clock() = default;
  // UTC milliseconds since 1970-01-01T00:00:00Z, sub-millisecond part dropped.
  virtual int64_t now_ms() = 0;
  virtual void sleep_ms(int64_t ms) = 0;
  // The local date "YYYY-MM-DD" / time of day "HH:MM" of an instant, or
  // nullopt when the instant has no local form.
  virtual std::optional<std::string> local_date(int64_t ms) = 0;
  virtual std::optional<std::string> local_time(int64_t ms) = 0;
};

// The real clock, in the computer's time zone.
class SystemClock final : public Clock {
 public:
  int64_t now_ms() override;
  void sleep_ms(int64_t ms) override;
  std::optional<std::string> local_date(int64_t ms) override;
  std::optional<std::string> local_time(int64_t ms) override;
};

// A clock that moves only when told, in a time zone with a fixed offset.
// `sleep_ms` first calls the sleep hook, if any (a test may block there to
// step another thread), then advances the time by the slept amount.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t now = 0, int64_t utc_offset_ms = 0);

  int64_t now_ms() override;
  void sleep_ms(int64_t ms) override;
  std::optional<std::string> local_date(int64_t ms) override;
  std::optional<std::string> local_time(int64_t ms) override;

  void set(int64_t now);
  void advance(int64_t ms);
  // Set before any thread sleeps on this clock.
  void set_sleep_hook(std::function<void(int64_t ms)> hook) { sleep_hook_ = std::move(hook); }

 private:
  std::mutex mutex_;
  int64_t now_;  // guarded by mutex_
  std::function<void(int64_t)> sleep_hook_;
  const int64_t utc_offset_ms_;
};

// `clock` itself, or the system clock when it is null.
Clock& clock_of(Clock* clock);

}  // namespace quorvel
