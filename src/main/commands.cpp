#include "main/commands.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <utility>

#include "common/window_labels.h"
#include "db/database.h"
#include "db/store.h"
#include "db/validation.h"
#include "main/app_handles.h"
#include "main/arguments.h"
#include "main/support_link.h"
#include "runtime/apply_native_locale.h"
#include "runtime/overlay.h"
#include "runtime/showing.h"
#include "runtime/update_status.h"
#include "scheduler/clock.h"
#include "scheduler/schedule_json.h"
#include "scheduler/scheduler.h"
#include "scheduler/set_schedule.h"
#include "shell/save_file.h"
#include "updater/update_tasks.h"
#include "updater/updater.h"

namespace quorvel {
namespace {

using Json = nlohmann::json;

// One call being served.
struct Call {
  App& app;
  const shell::Invocation& invocation;

  const std::string& label() const { return invocation.window_label; }
  void reject(const std::string& error) const { invocation.responder.reject(error); }
  void resolve(const Json& value = nullptr) const { invocation.responder.resolve(value); }
  void answer(const Status& status) const {
    if (status) {
      resolve();
    } else {
      reject(status.error());
    }
  }
  int64_t now() const { return clock_of(app.env.clock).now_ms(); }
  // Applies the main-window guard; false (and answered) when refused.
  bool from_main() const {
    if (auto status = require_main_window(label()); !status) {
      reject(status.error());
      return false;
    }
    return true;
  }
};

// Runs `work` with the call on the main thread, at once when the caller is
// on it: the work reaches windows, the tray or the desktop.
void on_main_thread(const Call& call, std::function<void(const Call&)> work) {
  App& app = call.app;
  if (app.shell.on_main_thread()) return work(call);
  Status posted = app.shell.post([&app, invocation = call.invocation, work = std::move(work)] {
    work(Call{app, invocation});
  });
  if (!posted) call.reject(posted.error());
}

void load_state_command(const Call& call) {
  if (!call.from_main()) return;
  Result<Json> state = [&] {
    auto database = call.app.database.lock();
    return read_state(*database);
  }();
  if (!state) return call.reject(state.error());
  call.resolve(*state);
}

void save_state_command(const Call& call) {
  auto key = read_text_argument(call.invocation, "key");
  if (!key) return call.reject(key.error());
  auto value = read_json_argument(call.invocation, "value");
  if (!value) return call.reject(value.error());
  auto id = read_text_argument(call.invocation, "id");
  if (!id) return call.reject(id.error());
  if (!call.from_main()) return;
  call.answer(save_state(call.app.database, *key, **value, *id, call.now()));
}

void import_data_command(const Call& call) {
  auto payload = read_json_argument(call.invocation, "payload");
  if (!payload) return call.reject(payload.error());
  auto id = read_text_argument(call.invocation, "id");
  if (!id) return call.reject(id.error());
  if (!call.from_main()) return;
  auto scheduler = call.app.scheduler.lock();
  const int64_t now = call.now();
  auto working = check_import(**payload, *id, now);
  if (!working) return call.reject(working.error());
  Status stored = [&] {
    auto database = call.app.database.lock();
    return replace_all_data(*database, *working, *id, now);
  }();
  if (!stored) return call.reject(stored.error());
  hide_ended_showing(reminder_context(call.app), scheduler->reset());
  call.resolve();
}

void delete_all_data_command(const Call& call) {
  if (!call.from_main()) return;
  auto scheduler = call.app.scheduler.lock();
  Status deleted = [&] {
    auto database = call.app.database.lock();
    return delete_all_data(*database);
  }();
  if (!deleted) return call.reject(deleted.error());
  hide_ended_showing(reminder_context(call.app), scheduler->replace());
  call.resolve();
}

// Saves the export file that the page built into the user's download folder,
// never over an existing file, and answers with the path it got.
void export_data_command(const Call& call) {
  auto text = read_text_argument(call.invocation, "text");
  if (!text) return call.reject(text.error());
  if (!call.from_main()) return;
  // No more than an import would take back.
  if (text->size() > kMaxExportBytes) return call.reject("Invalid data");
  auto folder = call.app.shell.download_dir();
  if (!folder) return call.reject(folder.error());
  auto saved = shell::save_new_file(*folder, "quorvel", ".json", *text);
  if (!saved) return call.reject(saved.error());
  call.resolve(saved->string());
}

void open_support_command(const Call& call) {
  auto url = read_text_argument(call.invocation, "url");
  if (!url) return call.reject(url.error());
  if (!call.from_main()) return;
  auto checked = checked_support_url(*url);
  if (!checked) return call.reject(checked.error());
  if (!call.app.shell.open_uri(*checked)) return call.reject("Could not open browser");
  call.resolve();
}

void set_schedule_command(const Call& call) {
  // A decoder's refusal is an argument error, like a missing key.
  auto decode = [&](std::string_view key, const auto& decoder) -> decltype(decoder(Json())) {
    auto value = read_json_argument(call.invocation, key);
    if (!value) return Failure{value.error()};
    auto decoded = decoder(**value);
    if (!decoded) return Failure{argument_error(call.invocation.command, key, decoded.error())};
    return decoded;
  };
  auto windows = decode("windows", decode_windows);
  if (!windows) return call.reject(windows.error());
  auto options = decode("options", decode_options);
  if (!options) return call.reject(options.error());
  if (!call.from_main()) return;
  const std::string locale = options->locale;
  auto accepted = [&] {
    auto scheduler = call.app.scheduler.lock();
    return set_schedule_update(*scheduler, std::move(*windows), std::move(*options));
  }();
  if (!accepted) return call.reject(accepted.error());
  // The reminder on show was answered by this schedule.
  if (*accepted) hide_ended_showing(reminder_context(call.app), **accepted);
  // After the Scheduler lock is released: the language has a lock of its own,
  // and it reaches the tray and the overlay.
  on_main_thread(call, [locale](const Call& posted) {
    posted.answer(apply_native_locale(posted.app.shell, posted.app.native_locale,
                                      posted.app.updates, posted.label(), locale));
  });
}

void configure_native_command(const Call& call) {
  auto locale = read_text_argument(call.invocation, "locale");
  if (!locale) return call.reject(locale.error());
  if (!call.from_main()) return;
  call.answer(apply_native_locale(call.app.shell, call.app.native_locale, call.app.updates,
                                  call.label(), *locale));
}

void set_autostart_command(const Call& call) {
  auto enabled = read_bool_argument(call.invocation, "enabled");
  if (!enabled) return call.reject(enabled.error());
  if (!call.from_main()) return;
  call.answer(*enabled ? call.app.shell.enable_autostart() : call.app.shell.disable_autostart());
}

void defer_catch_up_command(const Call& call) {
  auto until = read_signed_argument(call.invocation, "until");
  if (!until) return call.reject(until.error());
  if (call.label() != kMainLabel || *until < 0 || *until > kMaxDeferralTime) {
    return call.reject("Not allowed");
  }
  auto scheduler = call.app.scheduler.lock();
  if (auto stored = store_catch_up_deferral(call.app.database, *until); !stored) {
    return call.reject(stored.error());
  }
  // Replaced, also by an earlier instant: the user's latest choice counts.
  scheduler->defer_catch_up(*until);
  call.resolve();
}

void resize_overlay_command(const Call& call) {
  auto width = read_number_argument(call.invocation, "width");
  if (!width) return call.reject(width.error());
  auto height = read_number_argument(call.invocation, "height");
  if (!height) return call.reject(height.error());
  if (call.label() != kOverlayLabel || !(*width >= 80 && *width <= 600) ||
      !(*height >= 40 && *height <= 160)) {
    return call.reject("Invalid overlay size");
  }
  if (auto resized = call.app.shell.set_inner_size(call.label(), *width, *height); !resized) {
    return call.reject(resized.error());
  }
  call.answer(place_overlay(call.app.shell, call.label()));
}

void reduce_confirmation_motion_command(const Call& call) {
  auto generation = read_unsigned_argument(call.invocation, "generation");
  if (!generation) return call.reject(generation.error());
  if (call.label() != kOverlayLabel) return call.reject("Not allowed");
  // The showing's own timer keeps running; whichever fires second finds the
  // showing over.
  start_overlay_timer(reminder_context(call.app), *generation, kReducedMotionShowingMs);
  call.resolve();
}

void updater_status_command(const Call& call) {
  if (!call.from_main()) return;
  call.invocation.responder.resolve_ordered(
      update_status_json(updater_status_snapshot(call.app.updates)));
}

// Where the program's updates come from: "feed", its own updater, or
// "package", the system's package manager, which the page names instead of
// offering update actions that could never work.
void updater_source_command(const Call& call) {
  if (!call.from_main()) return;
  call.resolve(updater_handles(call.app).environment.by_package ? "package" : "feed");
}

void updater_install_command(const Call& call) {
  if (!call.from_main()) return;
  if (updater_status_snapshot(call.app.updates).phase != UpdatePhase::kReady) {
    return call.reject("No verified update is ready");
  }
  // One flag lock at a time, never both together.
  *call.app.updates.install_requested.lock() = true;
  *call.app.updates.install_pending.lock() = true;
  call.resolve();
}

// The two updater tasks read their arguments and check the window inside the
// task, and answer once the work has ended.
void run_updater_task(const Call& call, bool check) {
  const UpdaterHandles updater = updater_handles(call.app);
  std::function<void()> work = [updater, invocation = call.invocation, check] {
    const shell::Responder& responder = invocation.responder;
    bool manual = true;
    if (check) {
      auto read = read_bool_argument(invocation, "manual");
      if (!read) return responder.reject(read.error());
      manual = *read;
    }
    if (auto allowed = require_main_window(invocation.window_label); !allowed) {
      return responder.reject(allowed.error());
    }
    if (check) {
      updater_check_task(updater, manual);
    } else {
      updater_download_task(updater, true);
    }
    responder.resolve(nullptr);
  };
  if (Status spawned = spawn_update_task(updater.environment, std::move(work)); !spawned)
    call.reject(spawned.error());
}

void updater_check_command(const Call& call) { run_updater_task(call, true); }
void updater_download_command(const Call& call) { run_updater_task(call, false); }

using CommandBody = void (*)(const Call&);

// Where a command runs. The shell serves commands one at a time in the order
// they came, off the main thread; a command that reaches windows, the tray or
// the desktop goes on to the main thread, where it keeps its order among the
// others that do.
enum class Runs { kInOrder, kOnMainThread };

struct Command {
  std::string_view name;
  CommandBody body;
  Runs runs = Runs::kInOrder;
};

// The one list of the program's commands: dispatching and every list of
// their names come from it.
constexpr auto kCommands = std::to_array<Command>({
    {"load_state", load_state_command},
    {"save_state", save_state_command},
    {"import_data", import_data_command},
    {"delete_all_data", delete_all_data_command},
    {"export_data", export_data_command},
    {"open_support", open_support_command, Runs::kOnMainThread},
    {"set_schedule", set_schedule_command},
    {"configure_native", configure_native_command, Runs::kOnMainThread},
    {"set_autostart", set_autostart_command, Runs::kOnMainThread},
    {"defer_catch_up", defer_catch_up_command},
    {"resize_overlay", resize_overlay_command, Runs::kOnMainThread},
    {"reduce_confirmation_motion", reduce_confirmation_motion_command, Runs::kOnMainThread},
    {"updater_status", updater_status_command},
    {"updater_source", updater_source_command},
    {"updater_check", updater_check_command},
    {"updater_download", updater_download_command},
    {"updater_install", updater_install_command},
});

constexpr bool names_are_distinct() {
  for (size_t i = 0; i < kCommands.size(); ++i) {
    for (size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].name == kCommands[j].name) return false;
    }
  }
  return true;
}
static_assert(names_are_distinct(), "a command name is listed twice");

}  // namespace

Status require_main_window(const std::string& label) {
  if (label == kMainLabel) return {};
  return Failure{"Not allowed"};
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  names.reserve(kCommands.size());
  for (const Command& command : kCommands) names.push_back(command.name);
  return names;
}

bool dispatch_command(App& app, shell::Invocation call) {
  const auto it = std::ranges::find(kCommands, std::string_view(call.command), &Command::name);
  if (it == kCommands.end()) return false;
  if (it->runs == Runs::kOnMainThread) {
    on_main_thread(Call{app, call}, it->body);
  } else {
    it->body(Call{app, call});
  }
  return true;
}

}  // namespace quorvel
