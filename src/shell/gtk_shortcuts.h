#pragma once

// Global shortcuts through keybinder (X11 key grabs).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace quorvel::shell::gtk {

// "Ctrl+Alt+P" -> "<Ctrl><Alt>P", as keybinder reads accelerators.
Result<std::string> keybinder_accelerator(const std::string& accelerator);

class GlobalShortcuts {
 public:
  GlobalShortcuts();
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Grabs `accelerator` ("Ctrl+Alt+P") for the whole desktop; `on_press`
  // runs on the main loop when it is pressed.
  Status add(const std::string& accelerator, std::function<void()> on_press);

  struct Shortcut;

 private:
  bool keybinder_ready_ = false;
  std::vector<std::unique_ptr<Shortcut>> shortcuts_;
};

}  // namespace quorvel::shell::gtk
