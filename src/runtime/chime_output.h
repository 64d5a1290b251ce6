#pragma once

// The chime's sound output as a loadable module (shell/modules.h): the
// PulseAudio client and its libraries are mapped only when the first chime
// plays, not at every start.

#include <cstddef>

namespace quorvel {

inline constexpr char kChimeModuleFile[] = "quorvel-chime.so";
inline constexpr char kChimeModuleEntry[] = "quorvel_chime_play_v1";

// Plays `count` mono 32-bit float samples at `rate` per second on the
// default output and returns once they have played; silently nothing when
// there is no server or device.
using ChimeModuleEntry = void (*)(const float* samples, size_t count, int rate);

}  // namespace quorvel
