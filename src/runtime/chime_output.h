#pragma once

// The chime's sound output as a helper program (shell/helper_process.h):
// the PulseAudio client and the libraries it brings are mapped only while a
// chime plays, in a process of their own, never in the program.
//
// The helper reads mono 32-bit float samples at `kChimeSampleRate` from its
// standard input until the end of the stream, plays them on the default
// output and ends once they have played; silently, without a sound server
// or device.

#include <cstddef>

namespace quorvel {

inline constexpr char kChimeHelperFile[] = "quorvel-chime";

// Ten seconds: far more than a chime. The helper takes no more.
inline constexpr size_t kMaxChimeSamples = 441000;

}  // namespace quorvel
