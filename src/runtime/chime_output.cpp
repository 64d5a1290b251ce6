// The entry of the chime module (chime_output.h), built into the module only.

#include "runtime/chime_output.h"

#include <pulse/simple.h>

#include <cstddef>
#include <cstdint>

QUORVEL_MODULE_ENTRY void quorvel_chime_play_v1(const float* samples, size_t count, int rate) {
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), 1};
  int error = 0;
  // The server picks the default sink, or another one when that cannot play.
  pa_simple* stream = pa_simple_new(nullptr, "Quorvel", PA_STREAM_PLAYBACK, nullptr,
                                    "Reminder chime", &spec, nullptr, nullptr, &error);
  if (stream == nullptr) return;
  if (pa_simple_write(stream, samples, count * sizeof(float), &error) == 0) {
    (void)pa_simple_drain(stream, &error);
  }
  pa_simple_free(stream);
}
