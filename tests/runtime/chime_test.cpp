#include "runtime/chime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "runtime/chime_output.h"
#include "shell/helper_process.h"
#include "shell/modules.h"
#include "support/scoped_environment.h"
#include "support/scratch_dir.h"
#include "support/stand_in_helpers.h"

namespace quorvel {
namespace {

TEST(Chime, TheSoundOutputHelperPlaysNothingWithoutASoundServerAndEnds) {
  shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);
  // Pointing the PulseAudio server at a socket path that does not exist leaves the helper with no
  // server to reach. The variable is restored when no_server goes out of scope.
  const testing::ScopedEnvironment no_server{{"PULSE_SERVER", "unix:/nonexistent/quorvel-test"}};
  auto helper = shell::HelperProcess::start(kChimeHelperFile);
  ASSERT_TRUE(helper) << helper.error();
  const std::vector<float> samples = chime_samples();
  // The samples go over as their raw float bytes, samples.size() * sizeof(float) of them. With
  // 4-byte floats that is 176400 bytes for the 44100 samples.
  ASSERT_TRUE(helper->send(
      {reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)}));
  ASSERT_TRUE(helper->finish_sending());
  // Ends at once, silently: no server to play on, nothing to say.
  char byte = 0;
  EXPECT_FALSE(helper->receive(&byte, 1));
  // A helper file that is not in the module folder makes start fail.
  EXPECT_FALSE(shell::HelperProcess::start("quorvel-missing"));
}

// A chime whose helper hangs (a wedged sound server) or is stopped: its
// thread returns once the helper passed its limit, and the helper is ended
// and reaped, silently.
TEST(Chime, AHelperThatHangsIsEndedAndTheChimeReturns) {
  testing::own_process_group();
  const testing::NewChildren children;
  const testing::ScratchDir stand_ins;
  shell::set_module_folder_for_tests(stand_ins.path());
  for (const char* body : {"cat >/dev/null\nexec sleep 60", "kill -STOP $$"}) {
    SCOPED_TRACE(body);
    testing::write_stand_in_helper(stand_ins.path(), kChimeHelperFile, body);
    ::testing::internal::CaptureStderr();
    // 300 ms is the limit given to the helper. The call must come back after it, and nothing may
    // appear on stderr.
    play_chime_through_helper(std::chrono::milliseconds(300));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(children.now().empty());
  }
  shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);
}

TEST(Chime, AHelperOfAnotherBuildIsRefusedWithALine) {
  const testing::NewChildren children;
  const testing::ScratchDir stand_ins;
  testing::write_stand_in_helper(stand_ins.path(), kChimeHelperFile, "exec sleep 60",
                                 testing::kOtherBuild);
  shell::set_module_folder_for_tests(stand_ins.path());
  ::testing::internal::CaptureStderr();
  play_chime_through_helper(std::chrono::milliseconds(300));
  const std::string said = ::testing::internal::GetCapturedStderr();
  shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);
  // The line names the helper's full path, the other build's version and build, and this program's
  // build_identity.
  EXPECT_EQ(said, "Reminder chime unavailable: " + (stand_ins.path() / kChimeHelperFile).string() +
                      " is of another build (0.0.1 build 000000000000); this program is of "
                      "build " +
                      std::string(shell::build_identity()) + "\n");
  EXPECT_TRUE(children.now().empty());
}

TEST(Chime, OneSecondOfTwoTonesInsideTheRange) {
  const std::vector<float> samples = chime_samples();
  // 44100 samples at 44100 per second is exactly one second.
  ASSERT_EQ(samples.size(), 44100u);
  // Both the attack ramp min(t / 0.02, 1) and the sines are zero at t = 0, so the first sample is
  // exactly 0.
  EXPECT_EQ(samples[0], 0.0f);
  float peak = 0;
  for (const float sample : samples) peak = std::max(peak, std::abs(sample));
  // sin(x) + 0.1 sin(2x) never exceeds 1.1 in size. Dividing by 1.1 therefore keeps each tone
  // within the amplitude a, and the peak must land between 0.05 and 0.1.
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(peak, 0.1f);

  // Before 0.22 s only the first tone sounds.
  const double a = 0.089125104;
  const auto first_tone = [&](double t) {
    return std::min(t / 0.02, 1.0) * a * std::exp(-t / 0.18) *
           (std::sin(3688.23 * t) + 0.1 * std::sin(2 * 3688.23 * t)) / 1.1;
  };
  // 9702 / 44100 is exactly 0.22 s. Samples 100, 4410 and 9701 all come before that point, so they
  // carry only the first tone.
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

// The formula in double precision; the program computes it in float, which
// keeps every sample within a few 1e-5 of it.
double reference_sample(int n) {
  const double t = n / 44100.0;
  const double a = 0.089125104;
  const auto tone = [&](double omega, double x, double decay) {
    return std::min(x / 0.02, 1.0) * a * decay *
           (std::sin(omega * x) + 0.1 * std::sin(2 * omega * x)) / 1.1;
  };
  // The first tone decays with a 0.18 s time constant. The second decays as exp(-4u), which is a
  // 0.25 s time constant counted from its own start.
  const double first = tone(3688.23, t, std::exp(-t / 0.18));
  const double u = t - 0.22;
  // Before 0.22 s, u is negative and the second tone adds nothing.
  const double second = u < 0 ? 0 : tone(2764.6016, u, std::exp(-4 * u));
  // The fade stays at 1 until t = 0.97 and then falls linearly over the last 30 ms. For example, t
  // = 0.985 gives (1 - 0.985) / 0.03 = 0.5.
  const double fade = std::clamp((1 - t) / 0.03, 0.0, 1.0);
  return fade * (first + second);
}

TEST(Chime, EverySampleFollowsTheFormula) {
  const std::vector<float> samples = chime_samples();
  ASSERT_EQ(samples.size(), 44100u);
  double worst = 0;
  for (int n = 0; n < 44100; ++n) {
    worst = std::max(worst, std::abs(samples[static_cast<size_t>(n)] - reference_sample(n)));
  }
  // 5e-5 leaves room for the float arithmetic of the program.
  EXPECT_LT(worst, 5e-5);
  // The second tone starts silent at 0.22 s (sample 9702).
  const auto first_only = [](int n) {
    const double t = n / 44100.0;
    return std::min(t / 0.02, 1.0) * 0.089125104 * std::exp(-t / 0.18) *
           (std::sin(3688.23 * t) + 0.1 * std::sin(2 * 3688.23 * t)) / 1.1;
  };
  // At sample 9702, u = 0, so the second tone's ramp and sines are zero and the sample equals the
  // first tone alone.
  EXPECT_NEAR(samples[9702], first_only(9702), 2e-5);
}

// Counts play_async calls, so a test can tell which player chime_player_of returned.
class CountingPlayer final : public ChimePlayer {
 public:
  void play_async() override { ++played; }
  int played = 0;
};

TEST(Chime, PlaysOnThePlayerOfTheEnvironment) {
  CountingPlayer outer;
  CountingPlayer inner;
  // chime_player_of returns the player it is given. The counts show inner got one call and outer
  // two.
  chime_player_of(&inner).play_async();
  chime_player_of(&outer).play_async();
  chime_player_of(&outer).play_async();
  EXPECT_EQ(inner.played, 1);
  EXPECT_EQ(outer.played, 2);
  // With nullptr it returns some other player. It is only compared here, not played, so no real
  // sound starts.
  EXPECT_NE(&chime_player_of(nullptr), &outer);
}

}  // namespace
}  // namespace quorvel
