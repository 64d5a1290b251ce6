#pragma once

// A chime player for tests: counts the chimes instead of playing them.

#include <atomic>

#include "runtime/chime.h"

namespace quorvel::testing {

class CountingChimes final : public ChimePlayer {
 public:
  void play_async() override { played.fetch_add(1); }
  std::atomic<int> played{0};
};

}  // namespace quorvel::testing
