// quorvel-chime: plays the samples on its standard input (chime_output.h).

#include "runtime/chime_output.h"

#include <pulse/simple.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/whole_io.h"
#include "runtime/chime.h"
#include "shell/helper_greeting.h"

namespace {

// Takes at most kMaxChimeSamples floats and drops a trailing partial sample; for example, 10 bytes
// yield 2 samples.
std::vector<float> read_samples() {
  const std::string bytes =
      quorvel::read_to_end(STDIN_FILENO, quorvel::kMaxChimeSamples * sizeof(float));
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace

int main() {
  // Exit code 2 marks a failed greeting; every later outcome, whether sound played or not, ends
  // with 0.
  if (!quorvel::shell::greet_program(quorvel::kChimeHelperFile)) return 2;
  const std::vector<float> samples = read_samples();
  if (samples.empty()) return 0;
  // Native-endian 32-bit float, 44,100 Hz, one channel: the layout that chime_samples produces.
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(quorvel::kChimeSampleRate),
                            1};
  int error = 0;
  // The server picks the default sink, or another one when that cannot play.
  pa_simple* stream = pa_simple_new(nullptr, "Quorvel", PA_STREAM_PLAYBACK, nullptr,
                                    "Reminder chime", &spec, nullptr, nullptr, &error);
  // With no server or device the helper ends at once, silently.
  if (stream == nullptr) return 0;
  // Draining only after a full write makes the process end once the samples have played.
  if (pa_simple_write(stream, samples.data(), samples.size() * sizeof(float), &error) == 0) {
    (void)pa_simple_drain(stream, &error);
  }
  pa_simple_free(stream);
  return 0;
}
