#pragma once

// The update status and the updater's shared state. It sits here, below the
// updater, because the tray menu and the main window read it too.

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/guarded.h"

namespace quorvel {

// Where the updater stands. kNotStarted is the status before the set-up
// step starts the updater.
enum class UpdatePhase {
  kNotStarted,
  kIdle,
  kChecking,
  kAvailable,
  kCurrent,
  kDownloading,
  kReady,
  kError,
};

// The phase as the page receives it: "" for kNotStarted, else "idle",
// "checking", "available", "current", "downloading", "ready" or "error".
std::string_view update_phase_text(UpdatePhase phase);

struct UpdateStatus {
  UpdatePhase phase = UpdatePhase::kNotStarted;
  std::optional<std::string> version;
  std::optional<uint64_t> percent;
  std::optional<std::string> error;

  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// A release found by a check or restored at start: what the update client
// needs to download and verify it, and the release document as the feed
// delivered it (stored as release.json with the download).
struct ReleaseRecord {
  std::string version;       // as the feed wrote it, without a leading "v"
  std::string date;          // "pub_date", empty when the feed gave none
  std::string notes;         // "notes", empty when the feed gave none
  std::string download_url;  // https
  std::string signature;     // base64 of the minisign signature file
  nlohmann::json document;

  friend bool operator==(const ReleaseRecord&, const ReleaseRecord&) = default;
};

// What the updater's tasks run: one check or one download at a time.
enum class UpdaterTask { kNone, kCheck, kDownload };

struct UpdaterWork {
  UpdaterTask task = UpdaterTask::kNone;
  // The user waits for it: they asked for it, or asked for a check or a
  // download while it ran. How it ends is then shown, a failure too.
  bool user_waits = false;
};

// Each field sits behind its own mutex; no two are held together, except the
// install lock, which the update worker holds for a whole attempt, and the
// work lock, under which a task's start and end are published.
struct Updates {
  Guarded<std::optional<ReleaseRecord>> found_update;
  Guarded<UpdateStatus> status;
  std::mutex install_lock;
  Guarded<UpdaterWork> updater_work;
  Guarded<bool> install_pending{false};
  Guarded<bool> hold_main_window{false};
  Guarded<bool> install_requested{false};
};

UpdateStatus new_updater_status(UpdatePhase phase, std::optional<std::string> version = {});

// A copy of the current status.
UpdateStatus updater_status_snapshot(Updates& updates);

// The JSON form: {"phase":…,"version":…,"percent":…,"error":…} with the keys
// in this order, absent values as null; as it goes to the page.
nlohmann::ordered_json update_status_json(const UpdateStatus& status);
std::string serialize_update_status(const UpdateStatus& status);

}  // namespace quorvel
