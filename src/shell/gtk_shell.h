#pragma once

// The desktop backend of the shell: GTK 3 windows hosting WebKitGTK views,
// pages served from the compiled-in files under the "quorvel" scheme, the
// tray through ayatana-appindicator, global shortcuts through keybinder and
// notifications over the session bus (org.freedesktop.Notifications).

#include <memory>
#include <string>
#include <vector>

#include "shell/file_provider.h"
#include "shell/shell.h"

namespace quorvel::shell {

struct GtkShellOptions {
  ShellConfig config;
  // The front-end files; must outlive the shell.
  const FileProvider* files = nullptr;
  // Where the web views keep their data and cache (never under default names).
  std::filesystem::path web_data_dir;
  // Names the single instance: a later launch with the same key hands over.
  // Empty: the caller has claimed the instance itself, before the shell.
  std::string instance_key;
  // A folder of this user for the instance's lock and socket when the
  // runtime folder will not do (the data folder).
  std::filesystem::path instance_fallback_dir;
  // The process's own arguments (GTK may take some of its own).
  std::vector<std::string> args;
  // The windows' icon, PNG bytes; none when empty.
  std::string window_icon_png;
};

// Initialises GTK and creates the shell. Returns nothing when there is no
// display to open. Only one shell exists per process.
std::unique_ptr<Shell> create_gtk_shell(GtkShellOptions options);

// The URI under which a page of the front end is served, e.g.
// "quorvel://localhost/index.html".
std::string page_uri(const std::string& page);

}  // namespace quorvel::shell
