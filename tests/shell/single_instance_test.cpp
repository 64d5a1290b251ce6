#include "shell/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "support/scoped_environment.h"
#include "support/scratch_dir.h"
#include "support/socket_client.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

// Where an instance of `key` listens, in `dir`.
fs::path socket_path(const fs::path& dir, const std::string& key) {
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  fs::path socket = dir / (std::string("quorvel-") + std::string(digest).substr(0, 16) + ".sock");
  g_free(digest);
  return socket;
}

using testing::connect_to;

// Runs the main loop until `result` is ready (or a generous limit passed).
template <typename T>
T wait_in_main_loop(std::future<T>& result) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < limit) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return result.get();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() { environment_.set("XDG_RUNTIME_DIR", dir_.c_str()); }

  // Each test claims its own key: a primary stays for the life of the process.
  std::string key(const std::string& name) const { return (dir_ / name).string(); }

  testing::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
  testing::ScopedEnvironment environment_;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheRunningOne) {
  std::optional<std::vector<std::string>> received;
  auto first = claim_single_instance(
      key("handover"), {"quorvel"},
      [&](std::vector<std::string> args, std::string) { received = std::move(args); });
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, InstanceRole::kPrimary);

  // An argument that is not UTF-8 must not end the later launch.
  auto second = std::async(std::launch::async, [&] {
    return claim_single_instance(key("handover"), {"quorvel", "--background", "\xFF"}, nullptr);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (
      (second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready || !received) &&
      std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  auto role = second.get();
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::kSecondary);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, (std::vector<std::string>{"quorvel", "--background", "\uFFFD"}));
}

// The arguments only count as taken once the running instance answers; a
// launch that merely wrote them into a stuck instance's socket must not end
// as if the first one had come forward.
TEST_F(SingleInstanceTest, AnInstanceThatNeverAnswersIsReportedAsSuch) {
  auto first = claim_single_instance(key("silent"), {"quorvel"}, nullptr);
  ASSERT_TRUE(first) << first.error();
  // This thread's main loop never runs, so the instance never reads.
  auto second = claim_single_instance(key("silent"), {"quorvel"}, nullptr);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, InstanceRole::kUnanswered);
}

TEST_F(SingleInstanceTest, TheLockAndSocketStayInAFolderOfThisUserAlone) {
  // A folder that others may write to is refused.
  const fs::path open = dir_ / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0777);
  environment_.set("XDG_RUNTIME_DIR", open.c_str());
  EXPECT_FALSE(claim_single_instance(key("open"), {"quorvel"}, nullptr));

  // Without a runtime folder (or with a relative one) the shared temporary
  // folder is never used directly.
  for (const char* runtime : {static_cast<const char*>(nullptr), "relative/run"}) {
    environment_.set("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(instance_dir(),
              fs::temp_directory_path() / ("quorvel-" + std::to_string(::getuid())));
  }
}

// Without a runtime folder, a folder in the shared temporary folder that
// another user made first must not switch the guard off: the lock moves to
// the user's own data folder, and a second launch still finds it.
TEST_F(SingleInstanceTest, AForeignFolderInTheSharedTemporaryFolderMovesTheLockToTheDataFolder) {
  const fs::path tmp = dir_ / "tmp";
  fs::create_directory(tmp);
  environment_.set("TMPDIR", tmp.c_str());
  environment_.set("XDG_RUNTIME_DIR", nullptr);
  const fs::path taken = tmp / ("quorvel-" + std::to_string(::getuid()));
  fs::create_directory(taken);
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(taken.c_str(), 4242, 4242), 0);  // made by someone else
  } else {
    ::chmod(taken.c_str(), 0777);  // or open to everyone
  }
  const fs::path data = dir_ / "data";
  fs::create_directory(data);

  // The usual umask of a desktop session, under which new files are
  // readable to all.
  const mode_t umask_before = ::umask(022);
  auto first = claim_single_instance(key("foreign"), {"quorvel"}, nullptr, data);
  ::umask(umask_before);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, InstanceRole::kPrimary);
  // In the data folder, for this user alone like every file there.
  struct stat socket_info {};
  ASSERT_EQ(::lstat(socket_path(data, key("foreign")).c_str(), &socket_info), 0);
  EXPECT_TRUE(S_ISSOCK(socket_info.st_mode));
  EXPECT_EQ(socket_info.st_mode & 07777, 0600u);
  EXPECT_TRUE(fs::is_empty(taken));

  // This thread's main loop does not run, so the first one cannot answer;
  // what counts is that the second launch does not run as an instance too.
  auto second = claim_single_instance(key("foreign"), {"quorvel"}, nullptr, data);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, InstanceRole::kUnanswered);

  // Without a folder of its own to fall back on, the claim still fails.
  EXPECT_FALSE(claim_single_instance(key("no-fallback"), {"quorvel"}, nullptr));
}

// Peers that send a byte now and then must not keep the service's workers
// from a real launch, nor may one make the instance read a message of any size.
TEST_F(SingleInstanceTest, SlowOrOversizedPeersAreCutOffAndARealLaunchGetsThrough) {
  std::optional<std::vector<std::string>> received;
  auto first = claim_single_instance(
      key("trickle"), {"quorvel"},
      [&](std::vector<std::string> args, std::string) { received = std::move(args); });
  ASSERT_TRUE(first) << first.error();
  const fs::path socket = socket_path(dir_, key("trickle"));

  std::atomic<bool> stop = false;
  std::vector<std::thread> tricklers;
  for (int i = 0; i < 3; ++i) {
    tricklers.emplace_back([&] {
      GSocketConnection* slow = connect_to(socket);
      if (slow == nullptr) return;
      GSocket* raw = g_socket_connection_get_socket(slow);
      while (!stop) {
        if (g_socket_send(raw, "{", 1, nullptr, nullptr) < 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      g_object_unref(slow);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the workers are theirs now

  auto second = std::async(std::launch::async, [&] {
    return claim_single_instance(key("trickle"), {"quorvel", "--background"}, nullptr);
  });
  auto role = wait_in_main_loop(second);
  stop = true;
  for (auto& trickler : tricklers) trickler.join();
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::kSecondary);
  for (int i = 0; i < 50 && !received; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(received, (std::vector<std::string>{"quorvel", "--background"}));

  // A launch message far larger than any real one is refused whole: the
  // peer finds its connection closed, never an "ok", and nothing arrives.
  received.reset();
  auto oversized = std::async(std::launch::async, [&] {
    GSocketConnection* connection = connect_to(socket);
    if (connection == nullptr) return std::string("no connection");
    GSocket* raw = g_socket_connection_get_socket(connection);
    g_socket_set_timeout(raw, 10);
    const std::string message = R"({"args":["quorvel",")" + std::string(20000, 'a') + "\"]}\n";
    g_socket_send(raw, message.data(), message.size(), nullptr, nullptr);
    char answer[8] = {};
    const gssize got = g_socket_receive(raw, answer, sizeof answer, nullptr, nullptr);
    g_object_unref(connection);
    return got > 0 ? std::string(answer, static_cast<size_t>(got)) : std::string();
  });
  EXPECT_EQ(wait_in_main_loop(oversized), "");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(received.has_value());
}

// A peer that connects and sends nothing is read off the main loop.
TEST_F(SingleInstanceTest, APeerThatSendsNothingDoesNotHoldTheMainLoop) {
  auto first = claim_single_instance(key("quiet"), {"quorvel"}, nullptr);
  ASSERT_TRUE(first) << first.error();
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key("quiet").c_str(), -1);
  const fs::path socket =
      dir_ / (std::string("quorvel-") + std::string(digest).substr(0, 16) + ".sock");
  g_free(digest);
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
  GSocketConnection* quiet =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  ASSERT_NE(quiet, nullptr);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  g_object_unref(quiet);
  g_object_unref(address);
  g_object_unref(client);
}

// Peers that connect and send nothing, more than are waited on at once,
// then a burst of launches: every launch is handed over, and the instance
// goes on serving.
TEST_F(SingleInstanceTest, SilentPeersNeverShutOutABurstOfLaunches) {
  int received = 0;  // on the main loop only
  auto first = claim_single_instance(key("burst"), {"quorvel"},
                                     [&](std::vector<std::string>, std::string) { ++received; });
  ASSERT_TRUE(first) << first.error();
  const fs::path socket = socket_path(dir_, key("burst"));

  for (int silent_peers : {6, 40}) {
    received = 0;
    std::vector<GSocketConnection*> silent;
    for (int i = 0; i < silent_peers; ++i) {
      silent.push_back(connect_to(socket));
      ASSERT_NE(silent.back(), nullptr);
    }
    constexpr int kLaunches = 10;
    std::vector<std::future<Result<InstanceRole>>> launches;
    for (int i = 0; i < kLaunches; ++i) {
      launches.push_back(std::async(std::launch::async, [&] {
        return claim_single_instance(key("burst"), {"quorvel", "--background"}, nullptr);
      }));
    }
    for (auto& launch : launches) {
      auto role = wait_in_main_loop(launch);
      ASSERT_TRUE(role) << role.error();
      EXPECT_EQ(*role, InstanceRole::kSecondary) << silent_peers << " silent peers";
    }
    for (int i = 0; i < 50 && received < kLaunches; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(received, kLaunches) << silent_peers << " silent peers";
    for (GSocketConnection* peer : silent) g_object_unref(peer);
  }
}

// A launch with a runtime folder and one without (a desktop session and a
// bare login, say) of the same data folder find each other, in either order.
TEST_F(SingleInstanceTest, LaunchesOfOneDataFolderFindEachOtherWhateverTheirEnvironment) {
  const fs::path runtime = dir_ / "run";
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  const fs::path tmp = dir_ / "tmp";
  fs::create_directory(tmp);
  environment_.set("TMPDIR", tmp.c_str());
  struct Case {
    const char* name;
    const char* first_runtime;
    const char* second_runtime;
  };
  const Case cases[] = {
      {"desktop-first", runtime.c_str(), nullptr},
      {"bare-first", nullptr, runtime.c_str()},
  };
  for (const Case& c : cases) {
    const fs::path data = dir_ / c.name;
    fs::create_directory(data);
    std::optional<std::vector<std::string>> received;
    environment_.set("XDG_RUNTIME_DIR", c.first_runtime);
    auto first = claim_single_instance(
        key(c.name), {"quorvel"},
        [&](std::vector<std::string> args, std::string) { received = std::move(args); }, data);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(*first, InstanceRole::kPrimary) << c.name;

    environment_.set("XDG_RUNTIME_DIR", c.second_runtime);
    auto second = std::async(std::launch::async, [&] {
      return claim_single_instance(key(c.name), {"quorvel", "--background"}, nullptr, data);
    });
    auto role = wait_in_main_loop(second);
    ASSERT_TRUE(role) << role.error();
    EXPECT_EQ(*role, InstanceRole::kSecondary) << c.name;
    for (int i = 0; i < 50 && !received; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(received, (std::vector<std::string>{"quorvel", "--background"})) << c.name;
  }
}

// Where the lock in the data folder cannot be used (something else in its
// place), launches meet at a lock that every launch of the user finds,
// whatever runtime and temporary folders their environments name.
TEST_F(SingleInstanceTest, ALockThatCannotBeUsedInTheDataFolderIsFoundByLaunchesOfAnyEnvironment) {
  struct Environment {
    std::optional<fs::path> runtime;
    fs::path tmp;
  };
  const Environment first_environment{dir_ / "run", dir_ / "tmp"};
  const Environment later_environments[] = {
      {dir_ / "run-other", dir_ / "tmp-other"},
      {std::nullopt, dir_ / "tmp-other"},
  };
  for (const fs::path& folder : {dir_ / "run", dir_ / "run-other"}) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
  }
  fs::create_directory(dir_ / "tmp");
  fs::create_directory(dir_ / "tmp-other");
  const auto enter = [&](const Environment& environment) {
    environment_.set("XDG_RUNTIME_DIR",
                     environment.runtime ? environment.runtime->c_str() : nullptr);
    environment_.set("TMPDIR", environment.tmp.c_str());
  };
  const struct {
    const char* name;
    std::function<void(const fs::path&)> block;
  } cases[] = {
      // No account, the administrator's included, can open these as the lock.
      {"lock-a-folder", [](const fs::path& lock) { fs::create_directories(lock); }},
      {"lock-a-link", [&](const fs::path& lock) { fs::create_symlink(dir_ / "elsewhere", lock); }},
  };
  for (const auto& c : cases) {
    const fs::path data = dir_ / c.name;
    fs::create_directory(data);
    c.block(data / "quorvel.lock");
    std::vector<std::vector<std::string>> received;
    enter(first_environment);
    auto first = claim_single_instance(
        key(c.name), {"quorvel"},
        [&](std::vector<std::string> args, std::string) { received.push_back(std::move(args)); },
        data);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(*first, InstanceRole::kPrimary) << c.name;
    for (const Environment& later : later_environments) {
      enter(later);
      auto second = std::async(std::launch::async, [&] {
        return claim_single_instance(key(c.name), {"quorvel", "--background"}, nullptr, data);
      });
      auto role = wait_in_main_loop(second);
      ASSERT_TRUE(role) << role.error();
      EXPECT_EQ(*role, InstanceRole::kSecondary) << c.name;
    }
    for (int i = 0; i < 50 && received.size() < 2; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(received.size(), 2u) << c.name;

    // The lock stays held for the life of this process; its file goes.
    struct stat identity {};
    ASSERT_EQ(::stat(data.c_str(), &identity), 0);
    char name[64];
    std::snprintf(name, sizeof name, "quorvel-%jx-%jx.lock",
                  static_cast<uintmax_t>(identity.st_dev), static_cast<uintmax_t>(identity.st_ino));
    const std::string uid = std::to_string(::getuid());
    std::error_code ignored;
    fs::remove(fs::path("/run/user") / uid / name, ignored);
    fs::remove(fs::path("/tmp") / ("quorvel-" + uid) / name, ignored);
  }
}

// The disk goes read-only while an instance runs: a later launch cannot open
// the lock file for writing but must still find the instance that holds it.
TEST_F(SingleInstanceTest, ALaunchThatCanOnlyReadTheLockStillFindsTheInstanceHoldingIt) {
  const fs::path data = dir_ / "read-only";
  fs::create_directory(data);
  auto first = claim_single_instance(key("read-only"), {"quorvel"}, nullptr, data);
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(*first, InstanceRole::kPrimary);
  const fs::path lock = data / "quorvel.lock";
  ASSERT_EQ(::chmod(lock.c_str(), 0400), 0);
  if (::getuid() != 0) {
    auto second = std::async(std::launch::async, [&] {
      return claim_single_instance(key("read-only"), {"quorvel"}, nullptr, data);
    });
    auto role = wait_in_main_loop(second);
    ASSERT_TRUE(role) << role.error();
    EXPECT_EQ(*role, InstanceRole::kSecondary);
    return;
  }
  // The administrator may write any file: the later launch runs as an
  // account of its own, to which the data folder and the lock file belong.
  constexpr uid_t kAccount = 65534;
  ASSERT_EQ(::chown(data.c_str(), kAccount, kAccount), 0);
  ASSERT_EQ(::chown(lock.c_str(), kAccount, kAccount), 0);
  // It may reach the folders and the socket (and then learns that the
  // instance is not its own).
  ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket_path(dir_, key("read-only")).c_str(), 0777), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kAccount) != 0 || ::setuid(kAccount) != 0) std::_Exit(10);
    auto role = claim_single_instance(key("read-only"), {"quorvel"}, nullptr, data);
    // It finds the lock taken; the instance, another account's, is not
    // handed anything.
    std::_Exit(!role ? 11 : *role == InstanceRole::kPrimary ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no account, 11: failed, 12: a second instance";
}

// The lock may be held by something that is not an instance at all, or no
// longer one: a tool that only looks at it, or an instance that is ending and
// still names its socket in the lock file. A launch that meets it so must
// not give up on a lock that has been let go meanwhile: it is the instance.
TEST_F(SingleInstanceTest, ALockLetGoWhileTheLaunchTriesToHandOverMakesItTheInstance) {
  const fs::path data = dir_ / "ending";
  fs::create_directory(data);
  // The ending instance: it holds the lock, names its socket and closes
  // every connection without an answer.
  const fs::path ending_socket = dir_ / "ending.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, ending_socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  const fs::path lock = data / "quorvel.lock";
  int lock_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock_fd, 0);
  ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);
  const std::string named = ending_socket.string() + "\n";
  ASSERT_EQ(::write(lock_fd, named.data(), named.size()), static_cast<ssize_t>(named.size()));

  auto launch = std::async(std::launch::async, [&] {
    return claim_single_instance(key("ending"), {"quorvel"}, nullptr, data);
  });
  // Once the launch is trying to hand over, the instance ends.
  pollfd waiting{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 30000), 1) << "the launch never tried to hand over";
  ::close(::accept(listener, nullptr, nullptr));
  ::close(listener);
  ::close(lock_fd);

  auto role = launch.get();
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::kPrimary);
  // It names its own socket now, and a later launch finds it there.
  std::ifstream lock_file(lock);
  std::string socket;
  std::getline(lock_file, socket);
  EXPECT_NE(socket, ending_socket.string());
  GSocketConnection* later = connect_to(socket);
  EXPECT_NE(later, nullptr);
  if (later != nullptr) g_object_unref(later);
}

TEST_F(SingleInstanceTest, AStaleSocketFileDoesNotStopTheFirstLaunch) {
  // Left behind by an instance that crashed: a plain file where the socket goes.
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key("stale").c_str(), -1);
  const std::string name = std::string("quorvel-") + std::string(digest).substr(0, 16);
  g_free(digest);
  std::ofstream(dir_ / (name + ".sock")) << "stale";
  std::ofstream(dir_ / (name + ".lock")) << "";

  auto role = claim_single_instance(key("stale"), {"quorvel"}, nullptr);
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::kPrimary);
}

}  // namespace
}  // namespace quorvel::shell
