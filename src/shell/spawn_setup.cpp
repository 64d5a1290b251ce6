#include "shell/spawn_setup.h"

#include <signal.h>

namespace quorvel::shell {

SpawnSetup::SpawnSetup(short flags) {
  attributes_made_ = posix_spawnattr_init(&attributes) == 0;
  actions_made_ = posix_spawn_file_actions_init(&actions) == 0;
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  ready_ = attributes_made_ && actions_made_ &&
           posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK |
                                                                    POSIX_SPAWN_SETSIGDEF)) == 0 &&
           posix_spawnattr_setsigmask(&attributes, &no_signals) == 0 &&
           posix_spawnattr_setsigdefault(&attributes, &all_signals) == 0;
}

SpawnSetup::~SpawnSetup() {
  if (attributes_made_) posix_spawnattr_destroy(&attributes);
  if (actions_made_) posix_spawn_file_actions_destroy(&actions);
}

}  // namespace quorvel::shell
