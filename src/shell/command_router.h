#pragma once

// What every shell does with a call from a page: the shell's own commands
// ("plugin:…") are checked against the calling window's grants and carried
// out here; every other name goes to the program's command handler, and a
// name it does not handle is refused.

#include <mutex>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace quorvel::shell {

// The window operations behind the shell's own window commands.
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual Status close_window(const std::string& label) = 0;
  virtual Status minimize_window(const std::string& label) = 0;
  virtual Status start_dragging(const std::string& label) = 0;
  virtual Status toggle_maximize(const std::string& label) = 0;
  // The page reported its first screen: drawn (in the document, the window
  // may show now) or painted (on the screen).
  virtual Status first_screen_drawn(const std::string& label) = 0;
  virtual Status first_screen_painted(const std::string& label) = 0;
};

// Whether a call names one of the shell's own commands. They touch windows,
// so a shell that serves the program's commands off the main thread still
// routes these there.
inline bool is_own_command(std::string_view name) { return name.starts_with("plugin:"); }

class CommandRouter {
 public:
  CommandRouter(std::string version, Grants grants, WindowControls& controls);

  void set_handler(CommandHandler handler);

  // Routes one call; the responder is answered exactly once, now or later.
  void route(Invocation call);

  // Whether the page of `label` listens to `event` (thread-safe).
  bool listens(const std::string& label, const std::string& event) const;

  // Drops what the page of `label` listens to: its window is gone or holds a
  // new page (thread-safe).
  void forget(const std::string& label);

 private:
  void route_own_command(const Invocation& call);

  const std::string version_;
  const Grants grants_;
  WindowControls& controls_;
  CommandHandler handler_;
  mutable std::mutex listeners_mutex_;
  std::map<std::string, std::set<std::string>> listeners_;  // guarded by listeners_mutex_
};

}  // namespace quorvel::shell
