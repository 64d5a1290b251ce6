#pragma once

// The application configuration compiled into the program: identity, the
// main window, the pages' security policy, the grants of the shell's own
// commands, the icon and the front-end files.

#include <string>

#include "shell/file_provider.h"
#include "shell/shell.h"

namespace quorvel {

struct AppContext {
  shell::ShellConfig shell;
  std::string window_icon_png;  // empty when the icon cannot be loaded
  const shell::FileProvider* files = nullptr;
};

// Assembles the configuration once at start.
AppContext build_app_context();

// The main window as configured: 420 x 680, at least 380 x 600, undecorated,
// centred and created hidden.
shell::WindowOptions main_window_options();

// Which of the shell's own commands each window's page may call.
shell::Grants window_grants();

}  // namespace quorvel
