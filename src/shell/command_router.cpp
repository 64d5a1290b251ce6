#include "shell/command_router.h"

#include <utility>

#include "shell/own_commands.h"

namespace quorvel::shell {

CommandRouter::CommandRouter(std::string version, Grants grants, WindowControls& controls)
    : version_(std::move(version)), grants_(std::move(grants)), controls_(controls) {}

void CommandRouter::set_handler(CommandHandler handler) { handler_ = std::move(handler); }

void CommandRouter::route(Invocation call) {
  if (!call.args.is_object()) call.args = Json::object();
  if (is_own_command(call.command)) {
    route_own_command(call);
    return;
  }
  const Responder responder = call.responder;
  const std::string name = call.command;
  if (!handler_ || !handler_(std::move(call))) {
    responder.reject("Unknown command: " + name);
  }
}

bool CommandRouter::listens(const std::string& label, const std::string& event) const {
  std::lock_guard lock(listeners_mutex_);
  const auto window = listeners_.find(label);
  return window != listeners_.end() && window->second.contains(event);
}

void CommandRouter::forget(const std::string& label) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(label);
}

void CommandRouter::route_own_command(const Invocation& call) {
  const auto granted = grants_.find(call.window_label);
  if (granted == grants_.end() || !granted->second.contains(call.command)) {
    call.responder.reject("Not allowed");
    return;
  }
  const std::string& name = call.command;
  if (name == kAppVersion) {
    call.responder.resolve(version_);
    return;
  }
  if (name == kEventListen || name == kEventUnlisten) {
    const auto event = call.args.find("event");
    if (event == call.args.end() || !event->is_string() ||
        !is_valid_event_name(event->get<std::string>())) {
      call.responder.reject("invalid args `event` for command `" + name + "`");
      return;
    }
    std::lock_guard lock(listeners_mutex_);
    auto& events = listeners_[call.window_label];
    if (name == kEventListen) {
      events.insert(event->get<std::string>());
    } else {
      events.erase(event->get<std::string>());
    }
    call.responder.resolve(nullptr);
    return;
  }
  Status status = Failure{"Unknown command: " + name};
  if (name == kWindowClose) status = controls_.close_window(call.window_label);
  if (name == kWindowMinimize) status = controls_.minimize_window(call.window_label);
  if (name == kWindowStartDragging) status = controls_.start_dragging(call.window_label);
  if (name == kWindowToggleMaximize) {
    status = controls_.toggle_maximize(call.window_label);
  }
  if (name == kWindowDrawn) status = controls_.first_screen_drawn(call.window_label);
  if (name == kWindowPainted) status = controls_.first_screen_painted(call.window_label);
  if (status) {
    call.responder.resolve(nullptr);
  } else {
    call.responder.reject(status.error());
  }
}

}  // namespace quorvel::shell
