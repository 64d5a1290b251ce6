#pragma once

// The reminder chime: one second of a two-tone sound (587 Hz, then 440 Hz
// from 0.22 s), each tone rising over 20 ms and decaying, faded out over the
// last 30 ms.

#include <chrono>
#include <vector>

namespace quorvel {

inline constexpr int kChimeSampleRate = 44100;

// The 44,100 mono samples of the chime, all well inside -1 to 1. Computed
// in 32-bit floating point; cheap, but meant for the chime's own thread.
std::vector<float> chime_samples();

// Where chimes go: the player the program resolves at start, PulseAudio's
// default output unless a test hands another.
class ChimePlayer {
 public:
  virtual ~ChimePlayer() = default;
  // Starts one chime and returns at once; reports nothing. Any thread.
  virtual void play_async() = 0;
};

// Plays each chime on a thread of its own (so chimes close together overlap)
// through PulseAudio's simple API on the default output: the samples are
// computed there, written as one mono float stream at 44.1 kHz and drained.
// The PulseAudio client runs in a helper program started for each chime
// (chime_output.h).
// No server, no device or a thread that cannot start: silence, no message.
// The threads hold nothing of the program and end after about a second,
// with their helper; a helper that hangs is ended past its limit.
class PulseChimePlayer final : public ChimePlayer {
 public:
  void play_async() override;
};

// How long one step of a chime's helper may take: its start and greeting,
// taking the samples, playing them and ending; the whole of it may take
// twice that. A wedged sound server cannot hold a chime's thread and helper
// for longer.
inline constexpr std::chrono::milliseconds kChimeHelperLimit{5000};

// The body of one chime's thread: plays the chime through its helper and
// returns once the helper has ended, or was ended past `limit`. A helper
// that cannot start, or is of another build, is named in a line on the
// standard error stream; the sound output's own failures are silent.
void play_chime_through_helper(std::chrono::milliseconds limit = kChimeHelperLimit);

// `player` itself, or a `PulseChimePlayer` when it is null.
ChimePlayer& chime_player_of(ChimePlayer* player);

}  // namespace quorvel
