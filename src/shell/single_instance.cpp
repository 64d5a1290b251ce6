#include "shell/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "shell/launch_message.h"
#include "shell/paths.h"

namespace quorvel::shell {
namespace {

struct Peer;

// What the primary keeps alive until the process ends.
struct Primary {
  int lock_fd = -1;
  GSocketService* service = nullptr;
  SecondLaunchFn on_second_launch;
  std::deque<Peer*> peers;  // connections being read now, oldest first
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

// How long one connection may take to deliver its whole message.
constexpr guint kMessageDeadlineMs = 2000;

// Connections waited on at once. A launch writes its message as soon as it
// is connected and is served at once; beyond this many waiting, the one
// that has waited longest (one that sends nothing, likely) is closed.
constexpr size_t kMaxWaitingPeers = 16;

// One connection whose message has not all arrived yet. Everything happens
// on the main loop without blocking: a peer that sends slowly or nothing
// costs a few bytes and never holds up another launch.
struct Peer {
  Primary* primary = nullptr;
  GSocketConnection* connection = nullptr;
  GSource* readable = nullptr;
  GSource* deadline = nullptr;
  std::string received;
};

void close_connection(GSocketConnection* connection) {
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  g_object_unref(connection);
}

// Answers a whole message and hands it to the instance; closes the
// connection either way.
void conclude(Primary* primary, GSocketConnection* connection,
              const std::optional<std::string>& line) {
  std::optional<LaunchMessage> message;
  if (line) {
    message = parse_launch_message(*line);
    // Sent without waiting: the peer waits for these three bytes with an
    // empty buffer on its side.
    g_socket_send_with_blocking(g_socket_connection_get_socket(connection), "ok\n", 3, FALSE,
                                nullptr, nullptr);
  }
  close_connection(connection);
  if (message && primary->on_second_launch) {
    primary->on_second_launch(std::move(message->args), std::move(message->cwd));
  }
}

enum class ReadState { kWaiting, kComplete, kRefused };

// Reads what has arrived without waiting. kComplete leaves the first line
// (without its line break) in `received`; kRefused is a peer that closed
// first, failed or sent more than any launch does.
ReadState read_available(GSocket* socket, std::string& received) {
  char buffer[4096];
  for (;;) {
    GError* error = nullptr;
    const gssize read =
        g_socket_receive_with_blocking(socket, buffer, sizeof buffer, FALSE, nullptr, &error);
    if (read < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
      g_error_free(error);
      return ReadState::kWaiting;
    }
    if (error != nullptr) g_error_free(error);
    if (read <= 0) return ReadState::kRefused;
    received.append(buffer, static_cast<size_t>(read));
    // npos, no line break yet, is beyond any size allowed.
    const size_t end = received.find('\n');
    if (end <= kMaxMessage) {
      received.resize(end);
      return ReadState::kComplete;
    }
    if (received.size() > kMaxMessage) return ReadState::kRefused;
  }
}

// Stops waiting on the peer and frees it; a whole message is handed over.
void finish_peer(Peer* peer, bool complete) {
  g_source_destroy(peer->readable);
  g_source_unref(peer->readable);
  g_source_destroy(peer->deadline);
  g_source_unref(peer->deadline);
  Primary* primary = peer->primary;
  std::erase(primary->peers, peer);
  GSocketConnection* connection = peer->connection;
  std::optional<std::string> line;
  if (complete) line = std::move(peer->received);
  delete peer;
  conclude(primary, connection, line);
}

gboolean on_peer_readable(GSocket* socket, GIOCondition, gpointer data) {
  auto* peer = static_cast<Peer*>(data);
  const ReadState state = read_available(socket, peer->received);
  if (state == ReadState::kWaiting) return G_SOURCE_CONTINUE;
  finish_peer(peer, state == ReadState::kComplete);
  return G_SOURCE_REMOVE;
}

gboolean on_peer_deadline(gpointer data) {
  finish_peer(static_cast<Peer*>(data), false);
  return G_SOURCE_REMOVE;
}

// A new connection, on the main loop. A launch has usually written its whole
// message by now and is served at once; otherwise the connection waits for
// the rest, without blocking anything, until its deadline.
gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* primary = static_cast<Primary*>(data);
  g_object_ref(connection);
  if (!from_same_user(connection)) {
    close_connection(connection);
    return TRUE;
  }
  GSocket* socket = g_socket_connection_get_socket(connection);
  std::string received;
  const ReadState state = read_available(socket, received);
  if (state != ReadState::kWaiting) {
    conclude(primary, connection,
             state == ReadState::kComplete ? std::optional(std::move(received)) : std::nullopt);
    return TRUE;
  }
  if (primary->peers.size() >= kMaxWaitingPeers) finish_peer(primary->peers.front(), false);
  auto* peer = new Peer{primary, connection, nullptr, nullptr, std::move(received)};
  primary->peers.push_back(peer);
  peer->readable = g_socket_create_source(
      socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  g_source_set_callback(peer->readable, G_SOURCE_FUNC(on_peer_readable), peer, nullptr);
  g_source_attach(peer->readable, g_main_context_get_thread_default());
  peer->deadline = g_timeout_source_new(kMessageDeadlineMs);
  g_source_set_callback(peer->deadline, on_peer_deadline, peer, nullptr);
  g_source_attach(peer->deadline, g_main_context_get_thread_default());
  return TRUE;
}

// The socket the instance holding the lock listens on, as it wrote it into
// the lock file; empty until it has.
std::filesystem::path announced_socket(const std::filesystem::path& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()) {
    char buffer[4096];
    const ssize_t read = ::read(fd, buffer, sizeof buffer);
    if (read > 0) text.assign(buffer, static_cast<size_t>(read));
  }
  ::close(fd);
  const size_t end = text.find('\n');
  if (end == std::string::npos) return {};  // not yet written whole
  const std::filesystem::path socket = text.substr(0, end);
  return socket.is_absolute() ? socket : std::filesystem::path();
}

enum class HandOver { kDelivered, kLockFreed };

// Hands `args` to the instance holding the lock at `lock_path`. Between
// attempts `take_lock` tries the lock again: whatever held it (an instance
// that was ending, a tool that only looked) may have let it go, and then
// this launch is the instance.
Result<HandOver> hand_over(const std::filesystem::path& lock_path,
                           const std::vector<std::string>& args,
                           const std::function<bool()>& take_lock) {
  const std::string message =
      // Arguments are bytes; one that is not UTF-8 must not end this launch.
      nlohmann::json{{"args", args}, {"cwd", current_dir()}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace) +
      "\n";
  std::string last_error = "no answer";
  // The first instance may still be starting: try for a few seconds.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (attempt > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (take_lock()) return HandOver::kLockFreed;
    }
    // The instance names its socket in the lock file once it listens: it may
    // have a runtime folder that this launch's environment does not name.
    // An instance that has ended leaves its socket's name behind.
    const std::filesystem::path socket_path = announced_socket(lock_path);
    if (socket_path.empty()) {
      last_error = "the running instance has not named its socket";
      continue;
    }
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
      bool timed_out = false;
      if (sent) {
        GError* read_error = nullptr;
        g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(connection)), ack,
                                sizeof ack, &received, nullptr, &read_error);
        timed_out = g_error_matches(read_error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        if (read_error != nullptr) g_error_free(read_error);
      }
      g_object_unref(connection);
      // Written is not taken: only the instance's answer says it has the arguments.
      if (sent && received == sizeof ack && std::string(ack, sizeof ack) == "ok\n") {
        return HandOver::kDelivered;
      }
      if (timed_out) return Failure{"the running instance did not answer"};
      // Closed without an answer: the instance may have had more connections
      // waiting than it keeps in a flood. Try again.
      if (sent) last_error = "the running instance closed the connection";
    }
    if (error != nullptr) {
      last_error = error->message;
      g_error_free(error);
    }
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

// Where every launch of this user meets when the data folder cannot hold the
// lock, whatever its environment names: the runtime folder the system made
// for the user (/run/user/<uid>) when it is the user's own and private, else
// "quorvel-<uid>" in /tmp itself (never $TMPDIR, which launches may set
// differently), made private when missing. A link is refused in both: /tmp
// is open to everyone, and a folder of another user's making there must not
// hold this user's lock.
Result<std::filesystem::path> meeting_dir() {
  const std::string uid = std::to_string(::getuid());
  const std::filesystem::path runtime = std::filesystem::path("/run/user") / uid;
  struct stat info {};
  if (::lstat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
      (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return runtime;
  }
  const std::filesystem::path tmp = std::filesystem::path("/tmp") / ("quorvel-" + uid);
  if (Status usable = ensure_private_folder(tmp, FolderLink::kRefused); !usable) {
    return Failure{usable.error()};
  }
  return tmp;
}

// The name of the lock for `data_folder` in the meeting folder: the folder's
// identity on disk (device and inode), the same however a launch names it
// (through a link, say); the hashed `key` when the folder cannot be looked
// at, which no launch can then.
std::string meeting_lock_name(const std::filesystem::path& data_folder, const std::string& key) {
  struct stat info {};
  if (::stat(data_folder.c_str(), &info) != 0) return hashed_name(key) + ".lock";
  char name[64];
  std::snprintf(name, sizeof name, "quorvel-%jx-%jx.lock", static_cast<uintmax_t>(info.st_dev),
                static_cast<uintmax_t>(info.st_ino));
  return name;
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

namespace {

enum class LockState { kHeld, kTaken, kUnsupported };

// Opens the lock file, this user's own regular file, and tries to take it.
Result<LockState> try_lock(const std::filesystem::path& lock_path, int& fd) {
  fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Failure{"cannot open " + lock_path.string()};
  struct stat lock_info {};
  if (::fstat(fd, &lock_info) != 0 || !S_ISREG(lock_info.st_mode) ||
      lock_info.st_uid != ::getuid()) {
    ::close(fd);
    return Failure{lock_path.string() + " belongs to another user"};
  }
  // An older version left it readable to others.
  if ((lock_info.st_mode & (S_IRWXG | S_IRWXO)) != 0) (void)::fchmod(fd, 0600);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockState::kHeld;
  const int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? LockState::kTaken : LockState::kUnsupported;
}

// Whether a running instance holds the lock file that this launch cannot
// open for writing (the data folder's disk remounted read-only after errors
// while it ran).
bool held_by_another(const std::filesystem::path& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
                    ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Names the socket in the lock file, for launches that look for it there.
void announce_socket(int lock_fd, const std::filesystem::path& socket_path) {
  const std::string text = socket_path.string() + "\n";
  if (::ftruncate(lock_fd, 0) != 0) return;
  if (::pwrite(lock_fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    // Best effort: what is left of a half-written name reads as no socket.
    if (::ftruncate(lock_fd, 0) != 0) return;
  }
}

}  // namespace

Result<InstanceRole> claim_single_instance(const std::string& key,
                                           const std::vector<std::string>& args,
                                           SecondLaunchFn on_second_launch,
                                           const std::filesystem::path& own_folder) {
  const std::string name = hashed_name(key);
  // The lock lives in the data folder itself: every launch of that folder
  // meets it there, whatever its environment names as the runtime folder.
  // Where it cannot be opened (a read-only disk, something else in its
  // place) or locked (some network file systems), every launch of the user
  // falls back to the same lock in the meeting folder, named by the data
  // folder; its runtime folder and temporary folder may be any.
  std::filesystem::path lock_path;
  int fd = -1;
  Result<LockState> state = LockState::kUnsupported;
  if (!own_folder.empty() && ensure_own_dir(own_folder)) {
    lock_path = own_folder / "quorvel.lock";
    state = try_lock(lock_path, fd);
    if (!state) state = held_by_another(lock_path) ? LockState::kTaken : LockState::kUnsupported;
  }
  Result<std::filesystem::path> socket_dir = Failure{""};
  if (*state == LockState::kUnsupported) {
    if (own_folder.empty()) {
      // No data folder: the lock goes beside the socket.
      socket_dir = claim_dir(own_folder);
      if (!socket_dir) return Failure{socket_dir.error()};
      lock_path = *socket_dir / (name + ".lock");
    } else {
      const Result<std::filesystem::path> meeting = meeting_dir();
      if (!meeting) return Failure{meeting.error()};
      lock_path = *meeting / meeting_lock_name(own_folder, key);
    }
    state = try_lock(lock_path, fd);
    if (!state) return Failure{state.error()};
    if (*state == LockState::kUnsupported) return Failure{"cannot lock " + lock_path.string()};
  }
  if (*state == LockState::kTaken) {
    const auto take_lock = [&lock_path, &fd] {
      const Result<LockState> again = try_lock(lock_path, fd);
      return again && *again == LockState::kHeld;
    };
    const Result<HandOver> handed = hand_over(lock_path, args, take_lock);
    if (!handed) return InstanceRole::kUnanswered;
    if (*handed == HandOver::kDelivered) return InstanceRole::kSecondary;
  }

  // From here on the lock stays held, even when the socket fails: later
  // launches must not start a second instance.
  if (!socket_dir) socket_dir = claim_dir(own_folder);
  if (!socket_dir) return Failure{socket_dir.error()};
  const std::filesystem::path socket_path = *socket_dir / (name + ".sock");
  // We hold the lock, so any socket file left behind is stale.
  std::error_code stale;
  std::filesystem::remove(socket_path, stale);
  auto* primary = new Primary{fd, g_socket_service_new(), std::move(on_second_launch), {}};
  GSocketListener* listener = G_SOCKET_LISTENER(primary->service);
  // Room for a burst of launches (a login that starts the program several
  // times) while the main loop is busy.
  g_socket_listener_set_backlog(listener, 128);
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(
      listener, address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!listening) {
    std::string message = error != nullptr ? error->message : "cannot listen";
    if (error != nullptr) g_error_free(error);
    g_object_unref(primary->service);
    primary->service = nullptr;
    return Failure{message};
  }
  // Made with the umask's mode; in the data folder, as every file there,
  // it is for this user alone.
  (void)::chmod(socket_path.c_str(), 0600);
  g_signal_connect(primary->service, "incoming", G_CALLBACK(on_incoming), primary);
  g_socket_service_start(primary->service);
  announce_socket(fd, socket_path);
  // `primary` lives until the process ends.
  return InstanceRole::kPrimary;
}

}  // namespace quorvel::shell
