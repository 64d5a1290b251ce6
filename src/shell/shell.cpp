/*
 * Implements the Shell front-door methods: each checks its arguments, or that the named window or
 * tray icon exists, and only then hands the call to the matching do_ method, so a backend receives
 * only valid labels and ids. Events are serialised to compact JSON text, and their names are
 * validated before do_emit. Responder wraps a one-shot answer callback whose state is shared by
 * all its copies.
 */
#include "shell/shell.h"

#include <atomic>

namespace quorvel::shell {

std::string to_json_text(const Json& value) {
  // Produces compact output (indent -1). Invalid UTF-8 in strings is replaced with U+FFFD instead
  // of throwing, so any payload can be serialised.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_json_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Held through a shared_ptr, so every copy of a Responder shares one answer callback and one flag.
struct Responder::State {
  Answer answer;
  std::atomic<bool> answered{false};
};

Responder::Responder(Answer answer) : state_(std::make_shared<State>()) {
  state_->answer = std::move(answer);
}

void Responder::resolve(const Json& value) const {
  // exchange sets the flag and returns its old value atomically, so of repeated or concurrent
  // resolve and reject calls only the first runs the answer. For example, a reject after a resolve
  // is dropped.
  if (state_->answered.exchange(true)) return;
  state_->answer(true, to_json_text(value));
}

void Responder::resolve_ordered(const OrderedJson& value) const {
  if (state_->answered.exchange(true)) return;
  state_->answer(true, to_json_text(value));
}

void Responder::reject(const std::string& error) const {
  if (state_->answered.exchange(true)) return;
  state_->answer(false, error);
}

// Becomes true as soon as the first resolve or reject claims the flag, even while its answer is
// still running.
bool Responder::answered() const { return state_->answered.load(); }

bool is_valid_event_name(const std::string& name) {
  // Allows only ASCII letters, digits and - / : _, so "window:resized" passes while "a b" or a
  // name containing a dot fails.
  if (name.empty()) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

Status Shell::emit_text(const std::string& target, const std::string& event, std::string text) {
  // The name is checked here so that do_emit never receives an invalid one; the text itself is
  // passed on unchanged.
  if (!is_valid_event_name(event)) return Failure{"invalid event name: " + event};
  return do_emit(OutgoingEvent{target, event, std::move(text)});
}

Status Shell::emit_to_window(const std::string& label, const std::string& event,
                             const Json& payload) {
  return emit_text(label, event, to_json_text(payload));
}

Status Shell::emit_to_all(const std::string& event, const Json& payload) {
  return emit_text(kAllWindows, event, to_json_text(payload));
}

Status Shell::emit_ordered_to_window(const std::string& label, const std::string& event,
                                     const OrderedJson& payload) {
  return emit_text(label, event, to_json_text(payload));
}

Status Shell::create_window(const WindowOptions& options) {
  // kAllWindows is the emit target that addresses every window, so no window may carry that label.
  if (options.label.empty() || options.label == kAllWindows) {
    return Failure{"invalid window label: " + options.label};
  }
  if (do_has_window(options.label)) return Failure{"a window with this label exists"};
  return do_create_window(options);
}

// Every window method below calls this before its do_ method, so backends are asked only about
// labels that exist.
Status Shell::check_window(const std::string& label) {
  if (!do_has_window(label)) return Failure{"window not found"};
  return {};
}

Status Shell::load_page(const std::string& label) {
  QUORVEL_TRY(check_window(label));
  return do_load_page(label);
}

bool Shell::page_requested(const std::string& label) {
  // A missing window gives false rather than a failure, and do_page_requested is never asked about
  // an unknown label.
  return do_has_window(label) && do_page_requested(label);
}

Result<WindowState> Shell::window_state(const std::string& label) {
  QUORVEL_TRY(check_window(label));
  return do_window_state(label);
}

Status Shell::show_window(const std::string& label) {
  QUORVEL_TRY(check_window(label));
  return do_show_window(label);
}

Status Shell::show_window_inactive(const std::string& label) {
  QUORVEL_TRY(check_window(label));
  return do_show_window_inactive(label);
}

Status Shell::hide_window(const std::string& label) {
  QUORVEL_TRY(check_window(label));
  return do_hide_window(label);
}

Status Shell::focus_window(const std::string& label) {
  QUORVEL_TRY(check_window(label));
  return do_focus_window(label);
}

Status Shell::set_title(const std::string& label, const std::string& title) {
  QUORVEL_TRY(check_window(label));
  return do_set_title(label, title);
}

Status Shell::set_shadow(const std::string& label, bool shadow) {
  QUORVEL_TRY(check_window(label));
  return do_set_shadow(label, shadow);
}

Status Shell::set_inner_size(const std::string& label, double width, double height) {
  QUORVEL_TRY(check_window(label));
  return do_set_inner_size(label, width, height);
}

Result<Size> Shell::inner_size(const std::string& label) {
  QUORVEL_TRY(check_window(label));
  return do_inner_size(label);
}

Result<double> Shell::scale_factor(const std::string& label) {
  QUORVEL_TRY(check_window(label));
  return do_scale_factor(label);
}

Status Shell::set_position(const std::string& label, int x, int y) {
  QUORVEL_TRY(check_window(label));
  return do_set_position(label, x, y);
}

Status Shell::create_tray(const TrayOptions& options, TrayMenuHandler on_menu) {
  // Unlike create_window, the id itself is not validated; only a duplicate is refused.
  if (do_has_tray(options.id)) return Failure{"a tray icon with this id exists"};
  return do_create_tray(options, std::move(on_menu));
}

Status Shell::check_tray(const std::string& id) {
  // The tray setters below call this first, in the same way the window methods use check_window.
  if (!do_has_tray(id)) return Failure{"tray icon not found"};
  return {};
}

Status Shell::set_tray_menu(const std::string& id, const std::vector<MenuItem>& items) {
  QUORVEL_TRY(check_tray(id));
  return do_set_tray_menu(id, items);
}

Status Shell::set_tray_tooltip(const std::string& id, const std::string& tooltip) {
  QUORVEL_TRY(check_tray(id));
  return do_set_tray_tooltip(id, tooltip);
}

}  // namespace quorvel::shell
