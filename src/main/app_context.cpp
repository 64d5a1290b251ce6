#include "main/app_context.h"

#include <cstdlib>
#include <string>

#include "common/window_labels.h"
#include "main/app_config.h"
#include "shell/embedded_files.h"
#include "shell/own_commands.h"

QUORVEL_DECLARE_EMBEDDED_TABLE(frontend_files)
QUORVEL_DECLARE_EMBEDDED_TABLE(icon_files)

namespace quorvel {

shell::WindowOptions main_window_options() {
  shell::WindowOptions window;
  window.label = kMainLabel;
  window.page = "index.html";
  window.title = app_config::kProductName;
  window.width = 420;
  window.height = 680;
  window.min_width = 380;
  window.min_height = 600;
  window.visible = false;
  window.decorated = false;
  window.resizable = true;
  window.center = true;
  window.shadow = true;
  window.focusable = true;
  window.show_when_painted = true;
  return window;
}

shell::Grants window_grants() {
  using namespace shell;
  return {
      // Its own title bar moves and closes it; its first screen is reported.
      {kMainLabel, {kOwnCommands.begin(), kOwnCommands.end()}},
      // Its window shows once its first pill is painted.
      {kOverlayLabel,
       {std::string(kEventListen), std::string(kEventUnlisten), std::string(kWindowPainted)}},
  };
}

AppContext build_app_context() {
  static const shell::FileProvider files(embedded::frontend_files());
  static const shell::FileProvider icons(embedded::icon_files());

  AppContext context;
  context.shell.identifier = app_config::kIdentifier;
  context.shell.product_name = app_config::kProductName;
  context.shell.version = app_config::kVersion;
  context.shell.content_security_policy = app_config::kContentSecurityPolicy;
  context.shell.grants = window_grants();
  context.shell.windows = {main_window_options()};
  context.window_icon_png = icons.get("/128x128.png").value_or("");
  context.files = &files;
  context.update_endpoints.assign(app_config::kUpdateEndpoints.begin(),
                                  app_config::kUpdateEndpoints.end());
  context.update_public_key = app_config::kUpdatePublicKey;
  context.updates_by_package = app_config::kUpdatesByPackage;
#if QUORVEL_TEST_UPDATE_FEED_FROM_ENV
  // The update test serves its feed on 127.0.0.1 with a certificate of its
  // own authority. Compiled only into builds that a WebDriver session drives.
  if (const char* feed = std::getenv("QUORVEL_TEST_UPDATE_FEED");
      feed != nullptr && *feed && !context.updates_by_package) {
    context.update_endpoints = {feed};
  }
  if (const char* authority = std::getenv("QUORVEL_TEST_UPDATE_CA");
      authority != nullptr && *authority) {
    context.update_ca_file = authority;
  }
#endif
  return context;
}

}  // namespace quorvel
