#pragma once

// A shell for tests that hands every call on to another shell, except the
// operations a test has made fail: those answer with the test's error and
// never reach the shell behind.
//
// Thread-safety: `fail` and the operations that may be called from any
// thread (`post`, `emit_*`, `notify`, `exit`) may be used from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace quorvel::shell {

class FailingShell : public Shell {
 public:
  explicit FailingShell(Shell& inner) : inner_(inner) {}

  // Makes the named operation fail with `error` from now on. The names are
  // those of the shell's functions ("show_window_inactive", "notify",
  // "post", …), with three exceptions: "emit" for every `emit_*`,
  // "autostart" for enabling and disabling it, and
  // "register_shortcut:<accelerator>" for one shortcut.
  void fail(const std::string& operation, const std::string& error);

 private:
  std::optional<std::string> failure(const std::string& operation) const;

  void do_set_command_handler(CommandHandler handler) override;
  void do_set_window_event_handler(WindowEventHandler handler) override;
  void do_set_second_instance_handler(SecondInstanceHandler handler) override;
  int do_run(const std::function<Status()>& setup) override;
  Status do_post(std::function<void()> work) override;
  Status do_serve_in_order(std::function<void()> work) override;
  bool do_on_main_thread() override;
  void do_exit(int code) override;
  Status do_emit(OutgoingEvent event) override;
  Status do_create_window(const WindowOptions& options) override;
  Status do_load_page(const std::string& label) override;
  bool do_page_requested(const std::string& label) override;
  bool do_has_window(const std::string& label) override;
  Result<WindowState> do_window_state(const std::string& label) override;
  Status do_show_window(const std::string& label) override;
  Status do_show_window_inactive(const std::string& label) override;
  Status do_hide_window(const std::string& label) override;
  Status do_focus_window(const std::string& label) override;
  Status do_set_title(const std::string& label, const std::string& title) override;
  Status do_set_shadow(const std::string& label, bool shadow) override;
  Status do_set_inner_size(const std::string& label, double width, double height) override;
  Result<Size> do_inner_size(const std::string& label) override;
  Result<double> do_scale_factor(const std::string& label) override;
  Status do_set_position(const std::string& label, int x, int y) override;
  Result<Monitor> do_active_monitor() override;
  Status do_create_tray(const TrayOptions& options, TrayMenuHandler on_menu) override;
  bool do_has_tray(const std::string& id) override;
  Status do_set_tray_menu(const std::string& id, const std::vector<MenuItem>& items) override;
  Status do_set_tray_tooltip(const std::string& id, const std::string& tooltip) override;
  Status do_register_shortcut(const std::string& accelerator,
                              std::function<void()> on_press) override;
  void do_notify(const std::string& title, const std::string& body, NotifyDone done) override;
  Status do_enable_autostart() override;
  Status do_disable_autostart() override;
  Status do_open_uri(const std::string& uri) override;
  std::filesystem::path do_cache_dir() override;
  Result<std::filesystem::path> do_download_dir() override;

  Shell& inner_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> failures_;  // guarded by mutex_
};

}  // namespace quorvel::shell
