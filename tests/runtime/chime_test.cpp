#include "runtime/chime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

TEST(Chime, OneSecondOfTwoTonesInsideTheRange) {
  const std::vector<float> samples = chime_samples();
  ASSERT_EQ(samples.size(), 44100u);
  EXPECT_EQ(samples[0], 0.0f);
  float peak = 0;
  for (const float sample : samples) peak = std::max(peak, std::abs(sample));
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(peak, 0.1f);

  // Before 0.22 s only the first tone sounds.
  const double a = 0.089125104;
  const auto first_tone = [&](double t) {
    return std::min(t / 0.02, 1.0) * a * std::exp(-t / 0.18) *
           (std::sin(3688.23 * t) + 0.1 * std::sin(2 * 3688.23 * t)) / 1.1;
  };
  for (const int n : {100, 4410, 9701}) {
    EXPECT_NEAR(samples[static_cast<size_t>(n)], first_tone(n / 44100.0), 2e-5) << n;
  }
  // At 0.5 s both tones sound and nothing is faded yet.
  const double u = 0.5 - 0.22;
  const double second =
      a * std::exp(-4 * u) * (std::sin(2764.6016 * u) + 0.1 * std::sin(2 * 2764.6016 * u)) / 1.1;
  EXPECT_NEAR(samples[22050], first_tone(0.5) + second, 2e-5);
  // The last sample is faded to 1/1323 of its value.
  EXPECT_LT(std::abs(samples.back()), 1e-4f);
}

}  // namespace
}  // namespace quorvel
