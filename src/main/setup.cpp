#include "main/setup.h"

#include <algorithm>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#include "common/window_labels.h"
#include "db/database.h"
#include "db/store.h"
#include "db/validation.h"
#include "locale/messages.h"
#include "locale/native_locale.h"
#include "main/app_handles.h"
#include "main/events.h"
#include "runtime/desktop_pass_listener.h"
#include "runtime/main_window.h"
#include "runtime/overlay.h"
#include "runtime/shortcuts.h"
#include "runtime/tray.h"
#include "runtime/update_status.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_loop.h"
#include "updater/updater.h"

namespace quorvel {
namespace {

// `settings.locale` when it is a text, else "en".
std::string stored_locale(const Json& state) {
  const Json* settings = find_field(state, "settings");
  const Json* locale = settings != nullptr ? find_field(*settings, "locale") : nullptr;
  if (locale != nullptr && locale->is_string()) return locale->get<std::string>();
  return "en";
}

// `settings.catchUpDeferredUntil` when it is a JSON integer in range, else 0.
int64_t stored_setting_deferral(const Json& state) {
  const Json* settings = find_field(state, "settings");
  const Json* until = settings != nullptr ? find_field(*settings, "catchUpDeferredUntil") : nullptr;
  return until != nullptr ? json_integer(*until).value_or(0) : 0;
}

// Steps 3 and 4: the fired keys and the catch-up deferral into the scheduler.
Status fill_scheduler(App& app, const Json& state, std::ostream& log) {
  Result<std::set<std::string>> fired = [&] {
    auto database = app.database.lock();
    return load_fired_keys(*database);
  }();
  if (!fired) return Failure{fired.error()};

  auto scheduler = app.scheduler.lock();
  scheduler->restore_fired(std::move(*fired));
  scheduler->request_catch_up_check();
  Result<std::string> stored = [&] {
    auto database = app.database.lock();
    return read_catch_up_deferred_until(*database);
  }();
  if (!stored) return Failure{stored.error()};
  std::optional<int64_t> stored_until = parse_signed_decimal(*stored);
  if (!stored_until) {
    // Loading the state reads such a value as 0 too; refusing to start over
    // it would lock the user out of the program for good.
    log << "Invalid catch-up deferral in the database; read as 0\n";
  }
  scheduler->defer_catch_up(std::max(stored_until.value_or(0), stored_setting_deferral(state)));
  return {};
}

// Step 5: the tray icon with its first menu.
Status create_tray_icon(App& app, const std::string& language, const SetupConfig& config) {
  shell::TrayOptions tray;
  tray.id = std::string(kMainTrayId);
  tray.items = {
      {std::string(kTrayItemOpen), translate(language, "native.show")},
      {std::string(kTrayItemMark), translate(language, "overlay.mark")},
      {std::string(kTrayItemQuit), translate(language, "native.quit")},
  };
  if (config.window_icon_png.empty()) return Failure{"Missing icon"};
  tray.icon_png = config.window_icon_png;
  tray.tooltip = translate(language, "native.title");
  return app.shell.create_tray(tray,
                               [&app](const std::string& id) { on_tray_menu_event(app, id); });
}

// The stored data could not be read: the user is told before the set-up
// step fails, and nothing of the program shows meanwhile (a second launch
// would otherwise bring forward a main window that cannot work).
Status unreadable_data(App& app, const SetupConfig& config, const std::string& error) {
  if (config.on_unreadable_data) {
    *app.updates.hold_main_window.lock() = true;
    config.on_unreadable_data(error);
  }
  return Failure{error};
}

}  // namespace

Status start_scheduler_thread(App& app) {
  try {
    // The listener lives as long as the thread, which is never joined.
    auto listener =
        std::make_unique<DesktopPassListener>(reminder_context(app), main_tray_tooltip(app));
    std::thread([handles = scheduler_thread_handles(app), listener = std::move(listener)] {
      scheduler_loop(handles, *listener);
    }).detach();
  } catch (const std::system_error& error) {
    return Failure{std::string("the scheduler thread could not start: ") + error.what()};
  }
  return {};
}

bool started_in_background(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--background") != args.end();
}

std::optional<std::string> get_main_window(shell::Shell& shell) {
  if (!shell.has_window(kMainLabel)) return std::nullopt;
  return std::string(kMainLabel);
}

shell::WindowOptions overlay_window_options(const std::string& title) {
  shell::WindowOptions window;
  window.label = kOverlayLabel;
  window.page = "overlay.html";
  window.title = title;
  window.width = 520;
  window.height = 88;
  window.visible = false;
  window.decorated = false;
  window.resizable = false;
  window.transparent = true;
  window.always_on_top = true;
  window.skip_taskbar = true;
  window.focusable = false;
  window.shadow = false;
  window.click_through = true;
  window.load_page = false;  // when a showing is near (runtime/overlay.h)
  window.show_when_painted = true;
  return window;
}

Status setup_app(App& app, const SetupConfig& config) {
  std::ostream& log = *config.log;
  Result<Json> state = [&] {
    auto database = app.database.lock();
    return read_state(*database);
  }();
  if (!state) return unreadable_data(app, config, state.error());

  const std::string language(resolve_locale(stored_locale(*state)));
  app.native_locale.lock()->code = language;

  if (Status filled = fill_scheduler(app, *state, log); !filled) {
    return unreadable_data(app, config, filled.error());
  }
  if (Status tray = create_tray_icon(app, language, config); !tray) return tray;

  if (Status overlay =
          app.shell.create_window(overlay_window_options(translate(language, "native.title")));
      !overlay) {
    return overlay;
  }
  (void)app.shell.set_shadow(kOverlayLabel, false);
  (void)place_overlay(app.shell);

  if (app.started_in_background) {
    if (const auto main = get_main_window(app.shell)) (void)app.shell.hide_window(*main);
  }
  start_updater(updater_handles(app));
  register_shortcuts(
      reminder_context(app), [&app] { show_main_window(app.shell, app.updates); }, log);
  if (Status started = config.start_scheduler(app); !started) return started;
  // The main window is first shown by the updater's restore task, once it
  // knows that no installation is about to start.
  return {};
}

}  // namespace quorvel
