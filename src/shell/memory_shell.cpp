#include "shell/memory_shell.h"

#include <algorithm>

namespace quorvel::shell {

MemoryShell::MemoryShell(ShellConfig config)
    : config_(std::move(config)),
      router_(config_.version, config_.grants, static_cast<WindowControls&>(*this)) {}

void MemoryShell::set_command_handler(CommandHandler handler) {
  router_.set_handler(std::move(handler));
}

void MemoryShell::set_window_event_handler(WindowEventHandler handler) {
  window_events_ = std::move(handler);
}

void MemoryShell::set_second_instance_handler(SecondInstanceHandler handler) {
  second_instance_ = std::move(handler);
}

int MemoryShell::run(const std::function<Status()>& setup) {
  for (const auto& options : config_.windows) {
    if (auto status = create_window(options); !status) return 1;
  }
  if (auto status = setup(); !status) {
    exit(1);
    return 1;
  }
  return exit_code().value_or(0);
}

Status MemoryShell::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (auto it = failures_.find("post"); it != failures_.end()) return Failure{it->second};
  posted_.push_back(std::move(work));
  return {};
}

void MemoryShell::exit(int code) {
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = code;
}

Status MemoryShell::emit_to_window(const std::string& label, const std::string& event,
                                   const Json& payload) {
  if (!is_valid_event_name(event)) return Failure{"invalid event name: " + event};
  std::lock_guard lock(mutex_);
  if (auto it = failures_.find("emit"); it != failures_.end()) return Failure{it->second};
  emitted_.push_back({label, event, payload, to_json_text(payload)});
  return {};
}

Status MemoryShell::emit_ordered_to_window(const std::string& label, const std::string& event,
                                           const OrderedJson& payload) {
  if (!is_valid_event_name(event)) return Failure{"invalid event name: " + event};
  std::lock_guard lock(mutex_);
  if (auto it = failures_.find("emit"); it != failures_.end()) return Failure{it->second};
  std::string text = to_json_text(payload);
  emitted_.push_back({label, event, Json::parse(text), std::move(text)});
  return {};
}

Status MemoryShell::emit_to_all(const std::string& event, const Json& payload) {
  return emit_to_window("*", event, payload);
}

Status MemoryShell::create_window(const WindowOptions& options) {
  if (auto error = failure("create_window")) return Failure{*error};
  std::lock_guard lock(mutex_);
  if (windows_.contains(options.label)) return Failure{"a window with this label exists"};
  MemoryWindow& window = windows_[options.label];
  window.options = options;
  window.state.visible = options.visible;
  window.logical_width = options.width;
  window.logical_height = options.height;
  window.shadow = options.shadow;
  window.page_requested = options.load_page;
  return {};
}

Status MemoryShell::load_page(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->page_requested = true;
  return {};
}

bool MemoryShell::page_requested(const std::string& label) {
  auto window = find(label);
  return window && (*window)->page_requested;
}

bool MemoryShell::has_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

Result<MemoryWindow*> MemoryShell::find(const std::string& label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return Failure{"window not found"};
  return &it->second;
}

Result<WindowState> MemoryShell::window_state(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  return (*window)->state;
}

Status MemoryShell::show_window(const std::string& label) {
  if (auto error = failure("show_window")) return Failure{*error};
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->state.visible = true;
  (*window)->state.minimized = false;
  return {};
}

Status MemoryShell::show_window_inactive(const std::string& label) {
  if (auto error = failure("show_window_inactive")) return Failure{*error};
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->state.visible = true;
  return {};
}

Status MemoryShell::hide_window(const std::string& label) {
  if (auto error = failure("hide_window")) return Failure{*error};
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->state.visible = false;
  (*window)->state.focused = false;
  return {};
}

Status MemoryShell::focus_window(const std::string& label) {
  if (auto error = failure("focus_window")) return Failure{*error};
  auto window = find(label);
  if (!window) return Failure{window.error()};
  std::lock_guard lock(mutex_);
  for (auto& [name, other] : windows_) other.state.focused = false;
  (*window)->state.focused = true;
  return {};
}

Status MemoryShell::set_title(const std::string& label, const std::string& title) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->options.title = title;
  return {};
}

Status MemoryShell::set_shadow(const std::string& label, bool shadow) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->shadow = shadow;
  return {};
}

Status MemoryShell::set_inner_size(const std::string& label, double width, double height) {
  if (auto error = failure("set_inner_size")) return Failure{*error};
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->logical_width = width;
  (*window)->logical_height = height;
  return {};
}

Result<Size> MemoryShell::inner_size(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  return Size{static_cast<int>((*window)->logical_width * scale_),
              static_cast<int>((*window)->logical_height * scale_)};
}

Result<double> MemoryShell::scale_factor(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  return scale_;
}

Status MemoryShell::set_position(const std::string& label, int x, int y) {
  if (auto error = failure("set_position")) return Failure{*error};
  auto window = find(label);
  if (!window) return Failure{window.error()};
  (*window)->x = x;
  (*window)->y = y;
  return {};
}

Result<Monitor> MemoryShell::active_monitor() {
  if (!monitor_) return Failure{"Overlay monitor information unavailable"};
  return *monitor_;
}

Status MemoryShell::create_tray(const TrayOptions& options, TrayMenuHandler on_menu) {
  if (auto error = failure("create_tray")) return Failure{*error};
  std::lock_guard lock(mutex_);
  if (trays_.contains(options.id)) return Failure{"a tray icon with this id exists"};
  trays_[options.id] = MemoryTray{options, std::move(on_menu)};
  return {};
}

bool MemoryShell::has_tray(const std::string& id) {
  std::lock_guard lock(mutex_);
  return trays_.contains(id);
}

Status MemoryShell::set_tray_menu(const std::string& id, const std::vector<MenuItem>& items) {
  if (auto error = failure("set_tray_menu")) return Failure{*error};
  std::lock_guard lock(mutex_);
  const auto it = trays_.find(id);
  if (it == trays_.end()) return Failure{"tray icon not found"};
  it->second.options.items = items;
  return {};
}

Status MemoryShell::set_tray_tooltip(const std::string& id, const std::string& tooltip) {
  std::lock_guard lock(mutex_);
  const auto it = trays_.find(id);
  if (it == trays_.end()) return Failure{"tray icon not found"};
  it->second.options.tooltip = tooltip;
  return {};
}

Status MemoryShell::register_shortcut(const std::string& accelerator,
                                      std::function<void()> on_press) {
  if (auto error = failure("register_shortcut:" + accelerator)) return Failure{*error};
  std::lock_guard lock(mutex_);
  shortcuts_.emplace_back(accelerator, std::move(on_press));
  return {};
}

void MemoryShell::notify(const std::string& title, const std::string& body, NotifyDone done) {
  Status outcome;
  if (auto error = failure("notify")) {
    outcome = Failure{*error};
  } else {
    std::lock_guard lock(mutex_);
    notifications_.push_back({title, body});
  }
  if (done) done(outcome);
}

Status MemoryShell::enable_autostart() {
  if (auto error = failure("autostart")) return Failure{*error};
  autostart_ = true;
  return {};
}

Status MemoryShell::disable_autostart() {
  if (auto error = failure("autostart")) return Failure{*error};
  autostart_ = false;
  return {};
}

Status MemoryShell::open_uri(const std::string& uri) {
  if (auto error = failure("open_uri")) return Failure{*error};
  opened_uris_.push_back(uri);
  return {};
}

std::filesystem::path MemoryShell::cache_dir() { return cache_dir_; }

std::shared_ptr<CallOutcome> MemoryShell::invoke(const std::string& label,
                                                 const std::string& command, Json args) {
  auto outcome = std::make_shared<CallOutcome>();
  Responder responder([outcome](bool ok, std::string text) {
    outcome->ok = ok;
    outcome->value = ok ? Json::parse(text) : Json(text);
    outcome->text = std::move(text);
  });
  router_.route(Invocation{command, std::move(args), label, responder});
  return outcome;
}

int MemoryShell::run_posted() {
  int count = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return count;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
    ++count;
  }
}

void MemoryShell::request_close(const std::string& label) {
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

void MemoryShell::fail(const std::string& operation, const std::string& error) {
  std::lock_guard lock(mutex_);
  failures_[operation] = error;
}

std::optional<std::string> MemoryShell::failure(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  const auto it = failures_.find(operation);
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

Status MemoryShell::close_window(const std::string& label) {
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
  if (window_events_) window_events_(label, WindowEvent::kFirstScreenDrawn);
  return {};
}

Status MemoryShell::first_screen_painted(const std::string& label) {
  auto window = find(label);
  if (!window) return Failure{window.error()};
  return {};
}

}  // namespace quorvel::shell
