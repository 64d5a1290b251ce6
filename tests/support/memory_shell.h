#pragma once

// An in-memory shell for tests. It records what the program asked of the
// desktop (windows, events, tray, shortcuts, notifications, …) and lets a test
// play the pages: call commands as a window, listen to events, press
// shortcuts, click tray items and run the work posted to the main thread.
// It never fails on its own; wrap it in a `FailingShell` for that.
//
// Thread-safety: `post`, `emit_*`, `exit` and the recorded lists may be used
// from any thread; everything else is for the test's own thread, which plays
// the main thread. Commands are served on that thread too, at once, unless a
// test has them served on a command thread as the desktop shell does.

#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/command_router.h"
#include "shell/command_thread.h"
#include "shell/shell.h"

namespace quorvel::shell {

struct EmittedEvent {
  std::string target;  // a window label, or "*" for every window
  std::string event;
  Json payload;
  std::string text;  // the payload as it went to the page
};

struct Notification {
  std::string title;
  std::string body;
};

struct MemoryWindow {
  WindowOptions options;
  WindowState state;
  double logical_width = 0;
  double logical_height = 0;
  int x = 0;
  int y = 0;
  bool shadow = true;
  bool page_requested = false;  // its page was asked to load
};

struct MemoryTray {
  TrayOptions options;
  TrayMenuHandler on_menu;
};

// The answer a page got for one call; empty until it was answered.
struct CallOutcome {
  std::optional<bool> ok;
  Json value;        // the result, or the error text
  std::string text;  // the result as it went to the page, or the error text
};

class MemoryShell : public Shell, private WindowControls {
 public:
  explicit MemoryShell(ShellConfig config = {});

  // --- playing the pages and the desktop ---
  // Calls a command as the page of `label`; the outcome fills in when the
  // program answers (run posted work for answers given later).
  std::shared_ptr<CallOutcome> invoke(const std::string& label, const std::string& command,
                                      Json args = Json::object());
  // Runs the work posted to the main thread, including work that it posts,
  // until none is left. Returns how many units ran.
  int run_posted();
  // From now on the calls of `invoke` (the shell's own commands excepted,
  // which go to the main thread) and `serve_in_order` are served on a
  // command thread of their own, in order; their answers fill in there.
  void serve_commands_on_thread();
  // Waits until the command thread has served everything handed to it so
  // far; what it answered can be read afterwards.
  void wait_for_commands();
  // Serves what is handed to the command thread, then ends it, as the
  // desktop shell does when its loop ends.
  void finish_commands();
  void request_close(const std::string& label);
  void press_shortcut(const std::string& accelerator);
  void click_tray_item(const std::string& tray_id, const std::string& item_id);
  void launch_second_instance(const std::vector<std::string>& args, const std::string& cwd);

  // --- what happened ---
  std::vector<EmittedEvent> emitted() const;
  void clear_emitted();
  std::vector<Notification> notifications() const;
  std::optional<int> exit_code() const;
  MemoryWindow* window(const std::string& label);
  MemoryTray* tray(const std::string& id);
  std::vector<std::string> shortcuts() const;
  std::vector<std::string> opened_uris() const { return opened_uris_; }
  std::optional<bool> autostart() const { return autostart_; }

  // --- arranging the desktop ---
  void set_active_monitor(std::optional<Monitor> monitor) { monitor_ = monitor; }
  void set_scale_factor(double scale) { scale_ = scale; }
  void set_cache_dir(std::filesystem::path dir) { cache_dir_ = std::move(dir); }
  // Without one, the download folder is the desktop's, found as the desktop
  // backend finds it (shell/paths.h).
  void set_download_dir(std::filesystem::path dir) { download_dir_ = std::move(dir); }

 private:
  // --- Shell ---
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
  // Answers at once, with success.
  void do_notify(const std::string& title, const std::string& body, NotifyDone done) override;
  Status do_enable_autostart() override;
  Status do_disable_autostart() override;
  Status do_open_uri(const std::string& uri) override;
  std::filesystem::path do_cache_dir() override;
  Result<std::filesystem::path> do_download_dir() override;

  // --- window controls behind the shell's own commands ---
  Status close_window(const std::string& label) override;
  Status minimize_window(const std::string& label) override;
  Status start_dragging(const std::string& label) override;
  Status toggle_maximize(const std::string& label) override;
  Status first_screen_drawn(const std::string& label) override;
  Status first_screen_painted(const std::string& label) override;
  // The window of a label the shell has checked.
  MemoryWindow& checked(const std::string& label);
  Result<MemoryWindow*> find(const std::string& label);

  ShellConfig config_;
  CommandRouter router_;
  WindowEventHandler window_events_;
  SecondInstanceHandler second_instance_;
  std::map<std::string, MemoryWindow> windows_;
  std::map<std::string, MemoryTray> trays_;
  std::vector<std::pair<std::string, std::function<void()>>> shortcuts_;
  std::vector<std::string> opened_uris_;
  std::optional<bool> autostart_;
  std::optional<Monitor> monitor_;
  double scale_ = 1.0;
  std::filesystem::path cache_dir_;
  std::optional<std::filesystem::path> download_dir_;

  mutable std::mutex mutex_;  // guards everything below
  std::deque<std::function<void()>> posted_;
  std::vector<EmittedEvent> emitted_;
  std::vector<Notification> notifications_;
  std::optional<int> exit_code_;

  const std::thread::id main_thread_ = std::this_thread::get_id();
  // Last: ends before the rest of the shell that its work reaches.
  std::optional<CommandThread> commands_;
};

}  // namespace quorvel::shell
