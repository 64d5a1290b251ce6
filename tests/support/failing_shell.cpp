/*
 * Wraps another shell so a test can make chosen operations fail. `fail` stores an error per
 * operation name in a map under the mutex. Each override that can fail first asks `failure` for
 * its name; on a hit it returns that error without touching the inner shell, and otherwise it
 * forwards the call unchanged. The handler setters, `run`, `exit`, `on_main_thread`, `load_page`,
 * `page_requested`, `has_window`, `window_state`, `has_tray` and `cache_dir` never look at the map
 * and always forward. Once set, a failure stays in force for every later call, because nothing
 * here removes one.
 */
#include "support/failing_shell.h"

#include <utility>

namespace quorvel::shell {

// Assigning into the map means a second call for the same name replaces the earlier error, so the
// last one set is what later calls return.
void FailingShell::fail(const std::string& operation, const std::string& error) {
  std::lock_guard lock(mutex_);
  failures_[operation] = error;
}

// Returns a copy of the error so the caller can use it after the lock is released. A name never
// passed to `fail` yields no value, and the call goes through to the inner shell.
std::optional<std::string> FailingShell::failure(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  const auto it = failures_.find(operation);
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

void FailingShell::do_set_command_handler(CommandHandler handler) {
  inner_.set_command_handler(std::move(handler));
}

void FailingShell::do_set_window_event_handler(WindowEventHandler handler) {
  inner_.set_window_event_handler(std::move(handler));
}

void FailingShell::do_set_second_instance_handler(SecondInstanceHandler handler) {
  inner_.set_second_instance_handler(std::move(handler));
}

int FailingShell::do_run(const std::function<Status()>& setup) { return inner_.run(setup); }

Status FailingShell::do_post(std::function<void()> work) {
  // The map is checked on every call, so a failure set from another thread applies to the next
  // post. When it fires, the work is dropped and never queued in the inner shell.
  if (auto error = failure("post")) return Failure{*error};
  return inner_.post(std::move(work));
}

Status FailingShell::do_serve_in_order(std::function<void()> work) {
  if (auto error = failure("serve_in_order")) return Failure{*error};
  return inner_.serve_in_order(std::move(work));
}

bool FailingShell::do_on_main_thread() { return inner_.on_main_thread(); }

void FailingShell::do_exit(int code) { inner_.exit(code); }

Status FailingShell::do_emit(OutgoingEvent event) {
  // This single override serves every emit variant, which is why one key, "emit", covers them all.
  if (auto error = failure("emit")) return Failure{*error};
  // The text reads back as the same value, its keys in the same order.
  return inner_.emit_ordered_to_window(event.target, event.event, OrderedJson::parse(event.text));
}

Status FailingShell::do_create_window(const WindowOptions& options) {
  if (auto error = failure("create_window")) return Failure{*error};
  return inner_.create_window(options);
}

Status FailingShell::do_load_page(const std::string& label) { return inner_.load_page(label); }

bool FailingShell::do_page_requested(const std::string& label) {
  return inner_.page_requested(label);
}

bool FailingShell::do_has_window(const std::string& label) { return inner_.has_window(label); }

Result<WindowState> FailingShell::do_window_state(const std::string& label) {
  return inner_.window_state(label);
}

Status FailingShell::do_show_window(const std::string& label) {
  if (auto error = failure("show_window")) return Failure{*error};
  return inner_.show_window(label);
}

Status FailingShell::do_show_window_inactive(const std::string& label) {
  if (auto error = failure("show_window_inactive")) return Failure{*error};
  return inner_.show_window_inactive(label);
}

Status FailingShell::do_hide_window(const std::string& label) {
  if (auto error = failure("hide_window")) return Failure{*error};
  return inner_.hide_window(label);
}

Status FailingShell::do_focus_window(const std::string& label) {
  if (auto error = failure("focus_window")) return Failure{*error};
  return inner_.focus_window(label);
}

Status FailingShell::do_set_title(const std::string& label, const std::string& title) {
  if (auto error = failure("set_title")) return Failure{*error};
  return inner_.set_title(label, title);
}

Status FailingShell::do_set_shadow(const std::string& label, bool shadow) {
  if (auto error = failure("set_shadow")) return Failure{*error};
  return inner_.set_shadow(label, shadow);
}

Status FailingShell::do_set_inner_size(const std::string& label, double width, double height) {
  if (auto error = failure("set_inner_size")) return Failure{*error};
  return inner_.set_inner_size(label, width, height);
}

Result<Size> FailingShell::do_inner_size(const std::string& label) {
  if (auto error = failure("inner_size")) return Failure{*error};
  return inner_.inner_size(label);
}

Result<double> FailingShell::do_scale_factor(const std::string& label) {
  if (auto error = failure("scale_factor")) return Failure{*error};
  return inner_.scale_factor(label);
}

Status FailingShell::do_set_position(const std::string& label, int x, int y) {
  if (auto error = failure("set_position")) return Failure{*error};
  return inner_.set_position(label, x, y);
}

Result<Monitor> FailingShell::do_active_monitor() {
  if (auto error = failure("active_monitor")) return Failure{*error};
  return inner_.active_monitor();
}

Status FailingShell::do_create_tray(const TrayOptions& options, TrayMenuHandler on_menu) {
  // A refused tray is never created in the inner shell, so its menu handler is dropped and later
  // `has_tray` checks report false.
  if (auto error = failure("create_tray")) return Failure{*error};
  return inner_.create_tray(options, std::move(on_menu));
}

bool FailingShell::do_has_tray(const std::string& id) { return inner_.has_tray(id); }

Status FailingShell::do_set_tray_menu(const std::string& id, const std::vector<MenuItem>& items) {
  if (auto error = failure("set_tray_menu")) return Failure{*error};
  return inner_.set_tray_menu(id, items);
}

Status FailingShell::do_set_tray_tooltip(const std::string& id, const std::string& tooltip) {
  if (auto error = failure("set_tray_tooltip")) return Failure{*error};
  return inner_.set_tray_tooltip(id, tooltip);
}

Status FailingShell::do_register_shortcut(const std::string& accelerator,
                                          std::function<void()> on_press) {
  // The key includes the accelerator. Failing "register_shortcut:Ctrl+K" leaves every other
  // shortcut registering normally.
  if (auto error = failure("register_shortcut:" + accelerator)) return Failure{*error};
  return inner_.register_shortcut(accelerator, std::move(on_press));
}

// A failing service answers at once, as the in-memory desktop does.
void FailingShell::do_notify(const std::string& title, const std::string& body, NotifyDone done) {
  // `notify` returns nothing, so the error is delivered through the callback instead. Without a
  // callback the failure is reported nowhere, and the inner shell is still not reached.
  if (auto error = failure("notify")) {
    if (done) done(Failure{*error});
    return;
  }
  inner_.notify(title, body, std::move(done));
}

Status FailingShell::do_enable_autostart() {
  // Enabling and disabling share the key "autostart", so a single `fail` call makes both fail.
  if (auto error = failure("autostart")) return Failure{*error};
  return inner_.enable_autostart();
}

Status FailingShell::do_disable_autostart() {
  if (auto error = failure("autostart")) return Failure{*error};
  return inner_.disable_autostart();
}

Status FailingShell::do_open_uri(const std::string& uri) {
  if (auto error = failure("open_uri")) return Failure{*error};
  return inner_.open_uri(uri);
}

std::filesystem::path FailingShell::do_cache_dir() { return inner_.cache_dir(); }

Result<std::filesystem::path> FailingShell::do_download_dir() {
  // Only the download folder can be made to fail; `do_cache_dir` has no error channel and always
  // forwards.
  if (auto error = failure("download_dir")) return Failure{*error};
  return inner_.download_dir();
}

}  // namespace quorvel::shell
