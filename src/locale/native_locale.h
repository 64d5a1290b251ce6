#pragma once

#include <string>

#include "common/guarded.h"

namespace quorvel {

// The language of the native texts: one of the twelve bundle codes, or empty
// until the set-up step has filled it. Shared behind its own mutex, which is
// held only to read or replace the code; where the Scheduler lock is needed
// too, that one is taken first.
struct NativeLocale {
  std::string code;
};

// A copy of the native language code (empty before the set-up step, which
// every lookup treats as English). Any thread.
std::string current_native_locale(Guarded<NativeLocale>& native_locale);

}  // namespace quorvel
