/*
 * Makes UUID version 7 record ids. new_record_id reads the clock and picks 64 bits under a
 * process-wide mutex: random for each new millisecond, incremented within the same one.
 * record_id_text then lays the time and bits out as 16 bytes in hyphenated hex.
 */
#include "runtime/record_id.h"

#include <sys/random.h>

#include <array>
#include <climits>
#include <mutex>
#include <random>

#include "scheduler/clock.h"

namespace quorvel {

namespace {

uint64_t random_bits() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  // The kernel source is not available (very old kernel, seccomp): fall back
  // to the library's, which reads the same device where it can.
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace

std::string record_id_text(int64_t ms, uint64_t random) {
  std::array<uint8_t, 16> bytes{};
  // The low 48 bits of the time go first, most significant byte first: ms = 1 gives bytes 0 to 5
  // as 00 00 00 00 00 01.
  const auto time = static_cast<uint64_t>(ms);
  for (int i = 0; i < 6; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(time >> (40 - 8 * i));
  const auto r0 = static_cast<uint8_t>(random >> 56);
  bytes[6] = 0x70;
  bytes[7] = r0;
  // Forces the top two bits to 10, so this byte's first hex digit is 8, 9, a or b.
  bytes[8] = static_cast<uint8_t>(0x80 | (r0 & 0x3f));
  for (int i = 1; i < 8; ++i)
    bytes[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(random >> (56 - 8 * i));

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0f];
  }
  return text;
}

std::string new_record_id(Clock& clock) {
  static std::mutex mutex;
  static int64_t last_ms = INT64_MIN;  // guarded by mutex
  static uint64_t last_bits = 0;       // guarded by mutex

  const int64_t ms = clock.now_ms();
  uint64_t bits = 0;
  {
    std::lock_guard lock(mutex);
    // Past UINT64_MAX the increment wraps to 0.
    bits = ms == last_ms ? last_bits + 1 : random_bits();
    last_ms = ms;
    last_bits = bits;
  }
  return record_id_text(ms, bits);
}

}  // namespace quorvel
