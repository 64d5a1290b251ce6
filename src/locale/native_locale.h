#pragma once

#include <string>

namespace quorvel {

// The language of the native texts: one of the twelve bundle codes, or empty
// until the set-up step has filled it. Shared behind its own mutex.
struct NativeLocale {
  std::string code;
};

}  // namespace quorvel
