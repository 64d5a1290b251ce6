#include "shell/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "shell/launch_message.h"
#include "shell/paths.h"

namespace quorvel::shell {
namespace {

// What the primary keeps alive until the process ends.
struct Primary {
  int lock_fd = -1;
  GSocketService* service = nullptr;
  SecondLaunchFn on_second_launch;
};

std::string hashed_name(const std::string& key) {
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  std::string name = std::string("quorvel-") + std::string(digest).substr(0, 16);
  g_free(digest);
  return name;
}

std::string current_dir() {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

// Only a launch by the same user may bring this instance forward, and a
// launch hands its arguments only to an instance of the same user.
bool from_same_user(GSocketConnection* connection) {
  GCredentials* credentials =
      g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr);
  if (credentials == nullptr) return false;
  const uid_t peer = g_credentials_get_unix_user(credentials, nullptr);
  g_object_unref(credentials);
  return peer == ::getuid();
}

// The largest hand-over message read; a launch sends a few hundred bytes.
constexpr size_t kMaxMessage = 16 * 1024;

// How long one connection may take to deliver its whole message. The
// service has few worker threads: peers that trickle bytes must not keep
// them all and shut out a real launch.
constexpr gint64 kMessageDeadlineUs = 2 * G_USEC_PER_SEC;

// Reads the first line a peer sends, within one deadline for the whole
// message and no longer than `kMaxMessage`; empty when the peer is too slow,
// sends too much or closes first.
std::optional<std::string> read_launch_line(GSocketConnection* connection) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  const gint64 deadline = g_get_monotonic_time() + kMessageDeadlineUs;
  std::string line;
  char buffer[4096];
  while (line.find('\n') == std::string::npos) {
    if (line.size() > kMaxMessage) return std::nullopt;
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return std::nullopt;
    if (!g_socket_condition_timed_wait(socket, G_IO_IN, left, nullptr, nullptr)) {
      return std::nullopt;
    }
    const gssize read =
        g_socket_receive_with_blocking(socket, buffer, sizeof buffer, FALSE, nullptr, nullptr);
    if (read <= 0) return std::nullopt;
    line.append(buffer, static_cast<size_t>(read));
  }
  line.resize(line.find('\n'));
  if (line.size() > kMaxMessage) return std::nullopt;
  return line;
}

struct Launch {
  Primary* primary;
  std::vector<std::string> args;
  std::string cwd;
};

gboolean deliver_launch(gpointer data) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  if (launch->primary->on_second_launch) {
    launch->primary->on_second_launch(std::move(launch->args), std::move(launch->cwd));
  }
  return G_SOURCE_REMOVE;
}

// Runs on a worker thread of the socket service, so a peer that sends slowly
// or nothing never holds the main loop; only the finished launch goes there.
gboolean on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* primary = static_cast<Primary*>(data);
  if (!from_same_user(connection)) return TRUE;
  const std::optional<std::string> read = read_launch_line(connection);
  if (!read) return TRUE;
  LaunchMessage message = parse_launch_message(*read);
  auto launch =
      std::make_unique<Launch>(Launch{primary, std::move(message.args), std::move(message.cwd)});
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  g_output_stream_write_all(output, "ok\n", 3, nullptr, nullptr, nullptr);
  g_main_context_invoke(nullptr, deliver_launch, launch.release());
  return TRUE;
}

Status hand_over(const std::filesystem::path& socket_path, const std::vector<std::string>& args) {
  const std::string message =
      // Arguments are bytes; one that is not UTF-8 must not end this launch.
      nlohmann::json{{"args", args}, {"cwd", current_dir()}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace) +
      "\n";
  std::string last_error = "no answer";
  // The first instance may still be starting: try for a few seconds.
  for (int attempt = 0; attempt < 50; ++attempt) {
    GSocketClient* client = g_socket_client_new();
    GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
    g_object_unref(address);
    g_object_unref(client);
    if (connection != nullptr) {
      if (!from_same_user(connection)) {
        g_object_unref(connection);
        return Failure{"the instance socket belongs to another user"};
      }
      // A running instance that is stuck must not hold this launch forever.
      g_socket_set_timeout(g_socket_connection_get_socket(connection), 5);
      GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
      const bool sent = g_output_stream_write_all(output, message.data(), message.size(), nullptr,
                                                  nullptr, &error);
      char ack[3] = {};
      gsize received = 0;
      if (sent) {
        g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(connection)), ack,
                                sizeof ack, &received, nullptr, nullptr);
      }
      g_object_unref(connection);
      // Written is not taken: only the instance's answer says it has the arguments.
      if (sent && received == sizeof ack && std::string(ack, sizeof ack) == "ok\n") return {};
      if (sent) return Failure{"the running instance did not answer"};
    }
    if (error != nullptr) {
      last_error = error->message;
      g_error_free(error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return Failure{last_error};
}

}  // namespace

namespace {

// The shared temporary folder is open to every user: keep to a folder of our
// own in it.
std::filesystem::path own_folder_in_shared_tmp() {
  return std::filesystem::temp_directory_path() / ("quorvel-" + std::to_string(::getuid()));
}

}  // namespace

std::filesystem::path instance_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && std::filesystem::path(runtime).is_absolute()) {
    return runtime;
  }
  return own_folder_in_shared_tmp();
}

namespace {

// A folder of this user that the program keeps its data in: it may be a
// link (a moved home) and others may read it, but it must be this user's.
Status ensure_own_dir(const std::filesystem::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return Failure{dir.string() + " is not a folder of this user"};
  }
  return {};
}

// The folder for the lock and socket: the runtime folder when it is this
// user's alone, else the user's own folder. Someone else may have made the
// folder in the shared temporary folder first; running unguarded then would
// let two instances fire every reminder twice.
Result<std::filesystem::path> claim_dir(const std::filesystem::path& own_folder) {
  const std::filesystem::path dir = instance_dir();
  const bool in_shared_tmp = dir == own_folder_in_shared_tmp();
  // In the shared temporary folder anyone may have put a link by that name,
  // so there it must be a real folder.
  Status preferred =
      ensure_private_folder(dir, in_shared_tmp ? FolderLink::kRefused : FolderLink::kFollowed);
  if (preferred) return dir;
  if (own_folder.empty()) return Failure{preferred.error()};
  if (auto own = ensure_own_dir(own_folder); !own) {
    return Failure{preferred.error() + "; " + own.error()};
  }
  return own_folder;
}

}  // namespace

Result<InstanceRole> claim_single_instance(const std::string& key,
                                           const std::vector<std::string>& args,
                                           SecondLaunchFn on_second_launch,
                                           const std::filesystem::path& own_folder) {
  const auto claimed_dir = claim_dir(own_folder);
  if (!claimed_dir) return Failure{claimed_dir.error()};
  const std::filesystem::path& dir = *claimed_dir;
  const std::string name = hashed_name(key);
  const std::filesystem::path lock_path = dir / (name + ".lock");
  const std::filesystem::path socket_path = dir / (name + ".sock");

  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Failure{"cannot open " + lock_path.string()};
  struct stat lock_info {};
  if (::fstat(fd, &lock_info) != 0 || !S_ISREG(lock_info.st_mode) ||
      lock_info.st_uid != ::getuid()) {
    ::close(fd);
    return Failure{lock_path.string() + " belongs to another user"};
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    if (!hand_over(socket_path, args)) return InstanceRole::kUnanswered;
    return InstanceRole::kSecondary;
  }

  // We hold the lock, so any socket file left behind is stale.
  std::error_code stale;
  std::filesystem::remove(socket_path, stale);
  auto* primary = new Primary{fd, g_threaded_socket_service_new(2), std::move(on_second_launch)};
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(
      G_SOCKET_LISTENER(primary->service), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
      nullptr, nullptr, &error);
  g_object_unref(address);
  if (!listening) {
    std::string message = error != nullptr ? error->message : "cannot listen";
    if (error != nullptr) g_error_free(error);
    // The lock stays held: later launches must not start a second instance.
    g_object_unref(primary->service);
    primary->service = nullptr;
    return Failure{message};
  }
  g_signal_connect(primary->service, "run", G_CALLBACK(on_run), primary);
  g_socket_service_start(primary->service);
  // `primary` lives until the process ends.
  return InstanceRole::kPrimary;
}

}  // namespace quorvel::shell
