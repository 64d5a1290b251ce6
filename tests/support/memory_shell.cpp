/*
 * Implements an in-memory desktop. Windows, trays, shortcuts, notifications and emitted events
 * live in plain containers, which the `do_*` overrides edit or read. Work posted to the main
 * thread waits in a queue until the test calls `run_posted`. Commands from `invoke` go through the
 * command router in one of three ways: at once, via that queue, or via an optional command thread.
 * The router is given this object as its window controls, so the shell's own commands land in
 * `close_window`, `minimize_window` and the other control methods at the end. A window event
 * handler set by the program can veto a close, and it is told when a first screen is drawn.
 */
#include "support/memory_shell.h"

#include <algorithm>
#include <future>

#include "shell/paths.h"

namespace quorvel::shell {

// `config_` is declared before `router_`, so it is already built when the router reads its version
// and grants. The cast is needed because `WindowControls` is a private base.
MemoryShell::MemoryShell(ShellConfig config)
    : config_(std::move(config)),
      router_(config_.version, config_.grants, static_cast<WindowControls&>(*this)) {}

void MemoryShell::do_set_command_handler(CommandHandler handler) {
  router_.set_handler(std::move(handler));
}

void MemoryShell::do_set_window_event_handler(WindowEventHandler handler) {
  window_events_ = std::move(handler);
}

void MemoryShell::do_set_second_instance_handler(SecondInstanceHandler handler) {
  second_instance_ = std::move(handler);
}

// Windows from the config are created in order, and a failed creation returns 1 before `setup`
// runs. A failed setup records exit code 1 unless an earlier `exit` already set one. Otherwise the
// result is the code `setup` passed to `exit`, or 0. Posted work is not run here.
int MemoryShell::do_run(const std::function<Status()>& setup) {
  for (const auto& options : config_.windows) {
    if (auto status = create_window(options); !status) return 1;
  }
  if (auto status = setup(); !status) {
    exit(1);
    return 1;
  }
  return exit_code().value_or(0);
}

Status MemoryShell::do_post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  // This never fails. The work runs only when the test calls `run_posted`.
  posted_.push_back(std::move(work));
  return {};
}

void MemoryShell::do_exit(int code) {
  std::lock_guard lock(mutex_);
  // The first code wins: `exit(2)` followed by `exit(0)` leaves 2.
  if (!exit_code_) exit_code_ = code;
}

Status MemoryShell::do_emit(OutgoingEvent event) {
  std::lock_guard lock(mutex_);
  // Both the parsed payload and the original text are kept, so tests can check either the value or
  // its exact wording.
  Json payload = Json::parse(event.text);
  emitted_.push_back(
      {std::move(event.target), std::move(event.event), std::move(payload), std::move(event.text)});
  return {};
}

Status MemoryShell::do_create_window(const WindowOptions& options) {
  std::lock_guard lock(mutex_);
  // Using `operator[]` means re-creating a label overwrites only the fields set below. Position,
  // `minimized` and `focused` carry over from the old window.
  MemoryWindow& window = windows_[options.label];
  window.options = options;
  window.state.visible = options.visible;
  window.logical_width = options.width;
  window.logical_height = options.height;
  window.shadow = options.shadow;
  window.page_requested = options.load_page;
  return {};
}

Status MemoryShell::do_load_page(const std::string& label) {
  MemoryWindow* window = &checked(label);
  window->page_requested = true;
  return {};
}

bool MemoryShell::do_page_requested(const std::string& label) {
  return checked(label).page_requested;
}

bool MemoryShell::do_has_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

Result<MemoryWindow*> MemoryShell::find(const std::string& label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return Failure{"window not found"};
  return &it->second;
}

Result<WindowState> MemoryShell::do_window_state(const std::string& label) {
  return checked(label).state;
}

Status MemoryShell::do_show_window(const std::string& label) {
  // `checked` throws `std::out_of_range` for an unknown label, so this and the other window
  // setters do not return a failure status for one.
  MemoryWindow* window = &checked(label);
  window->state.visible = true;
  // Showing also restores a minimized window. `do_show_window_inactive` leaves both `minimized`
  // and focus as they are.
  window->state.minimized = false;
  return {};
}

Status MemoryShell::do_show_window_inactive(const std::string& label) {
  MemoryWindow* window = &checked(label);
  window->state.visible = true;
  return {};
}

Status MemoryShell::do_hide_window(const std::string& label) {
  MemoryWindow* window = &checked(label);
  window->state.visible = false;
  window->state.focused = false;
  return {};
}

Status MemoryShell::do_focus_window(const std::string& label) {
  // `checked` takes and releases the mutex before this lock is taken. Reversing the order would
  // lock the non-recursive mutex twice on one thread.
  MemoryWindow* window = &checked(label);
  std::lock_guard lock(mutex_);
  // Every other window loses focus, so at most one window stays focused.
  for (auto& [name, other] : windows_) other.state.focused = false;
  window->state.focused = true;
  return {};
}

Status MemoryShell::do_set_title(const std::string& label, const std::string& title) {
  MemoryWindow* window = &checked(label);
  window->options.title = title;
  return {};
}

Status MemoryShell::do_set_shadow(const std::string& label, bool shadow) {
  MemoryWindow* window = &checked(label);
  window->shadow = shadow;
  return {};
}

Status MemoryShell::do_set_inner_size(const std::string& label, double width, double height) {
  MemoryWindow* window = &checked(label);
  window->logical_width = width;
  window->logical_height = height;
  return {};
}

Result<Size> MemoryShell::do_inner_size(const std::string& label) {
  MemoryWindow* window = &checked(label);
  // Converts logical size to physical size and truncates toward zero. At scale 1.5, a window of
  // 800 by 600 reports 1200 by 900, and a width of 333.3 becomes 499.
  return Size{static_cast<int>(window->logical_width * scale_),
              static_cast<int>(window->logical_height * scale_)};
}

Result<double> MemoryShell::do_scale_factor(const std::string& /*label*/) { return scale_; }

Status MemoryShell::do_set_position(const std::string& label, int x, int y) {
  MemoryWindow* window = &checked(label);
  window->x = x;
  window->y = y;
  return {};
}

Result<Monitor> MemoryShell::do_active_monitor() {
  // This fails until a test calls `set_active_monitor` with a monitor.
  if (!monitor_) return Failure{"Overlay monitor information unavailable"};
  return *monitor_;
}

Status MemoryShell::do_create_tray(const TrayOptions& options, TrayMenuHandler on_menu) {
  std::lock_guard lock(mutex_);
  // Creating a tray with an existing id replaces its options and its menu handler.
  trays_[options.id] = MemoryTray{options, std::move(on_menu)};
  return {};
}

bool MemoryShell::do_has_tray(const std::string& id) {
  std::lock_guard lock(mutex_);
  return trays_.contains(id);
}

Status MemoryShell::do_set_tray_menu(const std::string& id, const std::vector<MenuItem>& items) {
  std::lock_guard lock(mutex_);
  trays_.at(id).options.items = items;
  return {};
}

Status MemoryShell::do_set_tray_tooltip(const std::string& id, const std::string& tooltip) {
  std::lock_guard lock(mutex_);
  trays_.at(id).options.tooltip = tooltip;
  return {};
}

Status MemoryShell::do_register_shortcut(const std::string& accelerator,
                                         std::function<void()> on_press) {
  std::lock_guard lock(mutex_);
  // Duplicates are kept. `press_shortcut` calls the last handler registered for an accelerator.
  shortcuts_.emplace_back(accelerator, std::move(on_press));
  return {};
}

void MemoryShell::do_notify(const std::string& title, const std::string& body, NotifyDone done) {
  {
    std::lock_guard lock(mutex_);
    notifications_.push_back({title, body});
  }
  // The callback runs after the lock is released, so it can call back into the shell.
  if (done) done({});
}

Status MemoryShell::do_enable_autostart() {
  autostart_ = true;
  return {};
}

Status MemoryShell::do_disable_autostart() {
  autostart_ = false;
  return {};
}

Status MemoryShell::do_open_uri(const std::string& uri) {
  opened_uris_.push_back(uri);
  return {};
}

std::filesystem::path MemoryShell::do_cache_dir() { return cache_dir_; }

Result<std::filesystem::path> MemoryShell::do_download_dir() {
  if (download_dir_) return *download_dir_;
  return user_download_dir();
}

std::shared_ptr<CallOutcome> MemoryShell::invoke(const std::string& label,
                                                 const std::string& command, Json args) {
  auto outcome = std::make_shared<CallOutcome>();
  // The responder owns a share of the outcome, so an answer arriving after the test drops its
  // pointer still has somewhere to go. On success the text is parsed as JSON; an error is stored
  // as a JSON string.
  Responder responder([outcome](bool ok, std::string text) {
    outcome->ok = ok;
    outcome->value = ok ? Json::parse(text) : Json(text);
    outcome->text = std::move(text);
  });
  Invocation call{command, std::move(args), label, responder};
  // Without a command thread, the call is routed synchronously and may already be answered on
  // return. The shell's own commands are posted, so they answer only after `run_posted`. A command
  // thread that refuses work gets the call rejected at once.
  if (!commands_) {
    router_.route(std::move(call));
  } else if (is_own_command(command)) {
    (void)post([this, call = std::move(call)]() mutable { router_.route(std::move(call)); });
  } else if (!commands_->submit(
                 [this, call = std::move(call)]() mutable { router_.route(std::move(call)); })) {
    responder.reject("The program is shutting down");
  }
  return outcome;
}

void MemoryShell::serve_commands_on_thread() {
  // A second call keeps the existing thread.
  if (!commands_) commands_.emplace();
}

void MemoryShell::wait_for_commands() {
  if (!commands_) return;
  std::promise<void> served;
  // The thread serves in order, so once this marker runs, everything submitted before it has been
  // served. A finished thread refuses the marker, and this returns without waiting.
  if (!commands_->submit([&served] { served.set_value(); })) return;
  served.get_future().wait();
}

void MemoryShell::finish_commands() {
  // After this, submissions are refused, so `invoke` rejects calls and `serve_in_order` fails.
  if (commands_) commands_->finish();
}

Status MemoryShell::do_serve_in_order(std::function<void()> work) {
  if (!commands_) {
    // With no command thread, the work runs inline on the caller's thread.
    work();
    return {};
  }
  if (!commands_->submit(std::move(work))) return Failure{"The program is shutting down"};
  return {};
}

// The main thread is the one that constructed the shell.
bool MemoryShell::do_on_main_thread() { return std::this_thread::get_id() == main_thread_; }

int MemoryShell::run_posted() {
  int count = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return count;
      // The work runs outside the lock, so it can post more. The loop picks that up too: if A
      // posts B, the result is 2.
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
    ++count;
  }
}

void MemoryShell::request_close(const std::string& label) {
  // A handler that returns true vetoes the close, and the window stays. Otherwise the router
  // forgets the label before the window is erased.
  if (window_events_ && window_events_(label, WindowEvent::kCloseRequested)) return;
  router_.forget(label);
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

void MemoryShell::press_shortcut(const std::string& accelerator) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, on_press] : shortcuts_) {
      // The loop scans every entry, so the last match wins. The handler is copied here and called
      // outside the lock, and an unknown accelerator does nothing.
      if (name == accelerator) handler = on_press;
    }
  }
  if (handler) handler();
}

void MemoryShell::click_tray_item(const std::string& tray_id, const std::string& item_id) {
  TrayMenuHandler handler;
  {
    std::lock_guard lock(mutex_);
    const auto it = trays_.find(tray_id);
    // Clicks on an unknown tray are ignored.
    if (it == trays_.end()) return;
    handler = it->second.on_menu;
  }
  if (handler) handler(item_id);
}

void MemoryShell::launch_second_instance(const std::vector<std::string>& args,
                                         const std::string& cwd) {
  if (second_instance_) second_instance_(args, cwd);
}

std::vector<EmittedEvent> MemoryShell::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

void MemoryShell::clear_emitted() {
  std::lock_guard lock(mutex_);
  emitted_.clear();
}

std::vector<Notification> MemoryShell::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::optional<int> MemoryShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

MemoryWindow* MemoryShell::window(const std::string& label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  // Unlike `checked`, an unknown label returns null here instead of throwing.
  return it == windows_.end() ? nullptr : &it->second;
}

MemoryTray* MemoryShell::tray(const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : &it->second;
}

std::vector<std::string> MemoryShell::shortcuts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, handler] : shortcuts_) names.push_back(name);
  return names;
}

MemoryWindow& MemoryShell::checked(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.at(label);
}

Status MemoryShell::close_window(const std::string& label) {
  // `find` returns "window not found" as a failure instead of throwing. A close that the event
  // handler then vetoes still reports success.
  if (auto window = find(label); !window) return Failure{window.error()};
  request_close(label);
  return {};
}

Status MemoryShell::minimize_window(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->state.minimized = true;
  (*window)->state.focused = false;
  return {};
}

Status MemoryShell::start_dragging(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  // This only checks that the window exists.
  return {};
}

Status MemoryShell::toggle_maximize(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  return {};
}

Status MemoryShell::first_screen_drawn(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  // The handler's return value is ignored here, because this event cannot be vetoed.
  if (window_events_) window_events_(label, WindowEvent::kFirstScreenDrawn);
  return {};
}

Status MemoryShell::first_screen_painted(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  // This only checks that the window exists, and it raises no window event.
  return {};
}

}  // namespace quorvel::shell
