#pragma once

// The reminder chime: one second of a two-tone sound (587 Hz, then 440 Hz
// from 0.22 s), each tone rising over 20 ms and decaying, faded out over the
// last 30 ms.

#include <vector>

namespace quorvel {

inline constexpr int kChimeSampleRate = 44100;

// The 44,100 mono samples of the chime, all well inside -1 to 1. Computed
// in 32-bit floating point; cheap, but meant for the chime's own thread.
std::vector<float> chime_samples();

// Plays the chime once on the default audio output, on a thread of its own,
// and returns at once; a missing device or any other failure is silent.
// Any thread; touches no shared state.
void play_chime_async();

}  // namespace quorvel
