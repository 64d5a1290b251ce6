// A long run of the instance socket: hundreds of launches in bursts, with
// peers that connect and send nothing among them, against one running
// instance. Run on demand, not among the unit tests:
//   ctest --preset long
// QUORVEL_BURST_ROUNDS sets the number of bursts of ten (60 by default).

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/single_instance.h"
#include "support/scoped_environment.h"
#include "support/scratch_dir.h"
#include "support/socket_client.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

constexpr int kLaunchesPerBurst = 10;

int burst_rounds() {
  const char* rounds = std::getenv("QUORVEL_BURST_ROUNDS");
  return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 60;
}

// The socket the instance names in its lock file.
fs::path announced_socket(const fs::path& lock) {
  std::string text;
  if (FILE* file = std::fopen(lock.c_str(), "r")) {
    char buffer[4096];
    text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
  }
  return text.substr(0, text.find('\n'));
}

using testing::connect_to;

TEST(SingleInstanceBurst, HundredsOfLaunchesInBurstsAreAllHandedOver) {
  testing::ScratchDir scratch;
  testing::ScopedEnvironment environment;
  const fs::path runtime = scratch.path() / "run";
  const fs::path data = scratch.path() / "data";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  fs::create_directories(data);
  environment.set("XDG_RUNTIME_DIR", runtime.c_str());

  int received = 0;  // on the main loop only
  auto first = claim_single_instance(
      data.string(), {"quorvel"}, [&](std::vector<std::string>, std::string) { ++received; }, data);
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(*first, InstanceRole::kPrimary);
  const fs::path socket = announced_socket(data / "quorvel.lock");

  const int rounds = burst_rounds();
  int handed_over = 0;
  for (int round = 0; round < rounds; ++round) {
    // 0 to 39 silent peers, left open through the burst.
    std::vector<GSocketConnection*> silent;
    for (int i = 0; i < (round * 7) % 40; ++i) {
      if (GSocketConnection* peer = connect_to(socket)) silent.push_back(peer);
    }
    std::vector<std::future<Result<InstanceRole>>> launches;
    for (int i = 0; i < kLaunchesPerBurst; ++i) {
      launches.push_back(std::async(std::launch::async, [&] {
        return claim_single_instance(data.string(), {"quorvel", "--background"}, nullptr, data);
      }));
    }
    for (auto& launch : launches) {
      while (launch.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      auto role = launch.get();
      ASSERT_TRUE(role) << "round " << round << ": " << role.error();
      EXPECT_EQ(*role, InstanceRole::kSecondary) << "round " << round;
      if (role && *role == InstanceRole::kSecondary) ++handed_over;
    }
    for (GSocketConnection* peer : silent) g_object_unref(peer);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  for (int i = 0; i < 100 && received < handed_over; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(handed_over, rounds * kLaunchesPerBurst);
  EXPECT_EQ(received, handed_over);
  std::printf("%d launches in %d bursts, %d handed over\n", rounds * kLaunchesPerBurst, rounds,
              handed_over);
}

}  // namespace
}  // namespace quorvel::shell
