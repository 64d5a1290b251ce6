#pragma once

// posix_spawn's attributes and file actions, released on every path. The
// child starts with no blocked signal and every signal at its default:
// whatever the spawning thread blocks or the program ignores is not the
// child's.

#include <spawn.h>

namespace quorvel::shell {

class SpawnSetup {
 public:
  // `flags`: posix_spawn flags beyond the signal ones (POSIX_SPAWN_SETSID).
  explicit SpawnSetup(short flags = 0);
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // False when the attributes or file actions could not be made or set.
  bool ready() const { return ready_; }

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;

 private:
  bool attributes_made_ = false;
  bool actions_made_ = false;
  bool ready_ = false;
};

}  // namespace quorvel::shell
