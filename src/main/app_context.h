#pragma once

// The application configuration compiled into the program: identity, the
// main window, the pages' security policy, the grants of the shell's own
// commands, the icon, the front-end files and the update settings.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/file_provider.h"
#include "shell/shell.h"

namespace quorvel {

struct AppContext {
  shell::ShellConfig shell;
  std::string window_icon_png;  // empty when the icon cannot be loaded
  const shell::FileProvider* files = nullptr;
  // The update plug-in's settings: the feed's https endpoints (none in test
  // builds) and the minisign public key of the releases.
  std::vector<std::string> update_endpoints;
  std::string update_public_key;
  // A distribution's package: its updates come through the system's package
  // manager, and it has no endpoint.
  bool updates_by_package = false;
  // Test builds only: the authority that the local test feed's certificate
  // comes from, trusted instead of the system's.
  std::optional<std::filesystem::path> update_ca_file;
};

// Assembles the configuration once at start.
AppContext build_app_context();

// The main window as configured: 420 x 680, at least 380 x 600, undecorated,
// centred and created hidden.
shell::WindowOptions main_window_options();

// Which of the shell's own commands each window's page may call.
shell::Grants window_grants();

}  // namespace quorvel
