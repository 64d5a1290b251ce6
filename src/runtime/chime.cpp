#include "runtime/chime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "runtime/chime_output.h"
#include "shell/helper_process.h"

namespace quorvel {

namespace {

constexpr float kAmplitude = 0.089125104f;  // about -21 dB
constexpr float kFirstTone = 3688.23f;      // 2π × 587 rad/s
constexpr float kSecondTone = 2764.6016f;   // 2π × 440 rad/s
constexpr float kSecondToneAt = 0.22f;

// One tone with its slight second harmonic, rising linearly over 20 ms.
float tone(float omega, float t, float decay) {
  const float rise = std::min(t / 0.02f, 1.0f);
  return rise * kAmplitude * decay * (std::sin(omega * t) + 0.1f * std::sin(2.0f * omega * t)) /
         1.1f;
}

PulseChimePlayer g_default_player;

}  // namespace

std::vector<float> chime_samples() {
  std::vector<float> samples(kChimeSampleRate);
  for (int n = 0; n < kChimeSampleRate; ++n) {
    const float t = static_cast<float>(n) / static_cast<float>(kChimeSampleRate);
    const float first = tone(kFirstTone, t, std::exp(-t / 0.18f));
    const float u = t - kSecondToneAt;
    const float second = u < 0.0f ? 0.0f : tone(kSecondTone, u, std::exp(-4.0f * u));
    const float fade = std::clamp((1.0f - t) / 0.03f, 0.0f, 1.0f);
    samples[static_cast<size_t>(n)] = fade * (first + second);
  }
  return samples;
}

void play_chime_through_helper(std::chrono::milliseconds limit) {
  const std::vector<float> samples = chime_samples();
  auto helper = shell::HelperProcess::start(kChimeHelperFile, {limit, 2 * limit});
  if (!helper) {
    std::fprintf(stderr, "Reminder chime unavailable: %s\n", helper.error().c_str());
    return;
  }
  if (helper->send(
          {reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)}) &&
      helper->finish_sending()) {
    // It ends once the samples have played.
    (void)helper->wait_for_end();
  }
}  // a helper still there is ended and reaped

void PulseChimePlayer::play_async() {
  try {
    std::thread([] { play_chime_through_helper(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: this reminder stays silent.
  }
}

ChimePlayer& chime_player_of(ChimePlayer* player) {
  return player != nullptr ? *player : g_default_player;
}

}  // namespace quorvel
