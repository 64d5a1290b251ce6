#pragma once

// The desktop shell: the one narrow interface between the program and the
// platform. It hosts the pages in windows, carries named commands from the
// pages and events back to them, and offers the tray icon, global shortcuts,
// notifications, start at login and a few desktop queries.
//
// The GTK/WebKitGTK implementation (gtk_shell.h) is the one the program runs
// on; the tests drive an in-memory one of their own.
//
// Threads: window, tray, menu and shortcut operations must run on the main
// thread (the thread of `run`). `post`, `serve_in_order`, `on_main_thread`,
// `emit_to_window`, `emit_to_all`, `exit` and answering a command may be
// called from any thread. The command handler runs where the shell serves
// the pages' commands: one call at a time, in the order they came, on a
// thread of their own or on the main thread (the in-memory shell's).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace quorvel::shell {

using Json = nlohmann::json;
// A JSON value whose object keys keep the order they were added in, for
// payloads whose key order is part of their form on the wire.
using OrderedJson = nlohmann::ordered_json;

// The compact JSON text of a value, as it goes to a page. A stray byte that is
// not UTF-8 (from a damaged store, say) becomes U+FFFD instead of an error.
std::string to_json_text(const Json& value);
std::string to_json_text(const OrderedJson& value);

// Sizes and positions: logical pixels where a name says so, else physical.
struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A monitor in physical pixels.
struct Monitor {
  Rect bounds;
  Rect work_area;
  double scale_factor = 1.0;
};

struct WindowOptions {
  std::string label;
  std::string page;  // file of the front end, such as "index.html"
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool visible = true;
  bool decorated = true;
  bool resizable = true;
  bool center = false;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focusable = true;  // takes the focus when shown
  bool shadow = true;
  bool click_through = false;  // pointer input passes to the windows below
  // False: the page loads only when `load_page` asks for it. Events sent to
  // the window before its page listens to them are then kept (the latest of
  // each) and delivered once it does.
  bool load_page = true;
  // The window, once shown, shows nothing until its page reports its first
  // screen painted ("plugin:window|painted"), at most `kFirstScreenWaitMs`
  // after the page has reported it drawn ("plugin:window|drawn"; for a
  // transparent window, whose page reports no drawing, after its load), and
  // `kFirstScreenLoadWaitMs` before that: the user never sees an empty
  // window, and a page that never paints still gets its window.
  bool show_when_painted = false;
};

inline constexpr int kFirstScreenWaitMs = 4000;
inline constexpr int kFirstScreenLoadWaitMs = 20000;

struct WindowState {
  bool visible = false;
  bool minimized = false;
  bool focused = false;
};

enum class WindowEvent {
  kCloseRequested,
  kFirstScreenDrawn,  // the page reported its first screen drawn (once per window)
};

struct MenuItem {
  std::string id;
  std::string label;
};

struct TrayOptions {
  std::string id;
  std::string icon_png;  // the picture, PNG bytes
  std::string tooltip;
  std::vector<MenuItem> items;
};

// The page's side of one command call. Copies share one answer: the first
// `resolve` or `reject` answers the page, later ones do nothing.
class Responder {
 public:
  // `text` is the result as compact JSON text when `ok`, else the error.
  using Answer = std::function<void(bool ok, std::string text)>;
  explicit Responder(Answer answer);
  void resolve(const Json& value) const;
  // `resolve` with the value's keys in their written order.
  void resolve_ordered(const OrderedJson& value) const;
  void reject(const std::string& error) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;
  Json args;                 // always an object
  std::string window_label;  // the calling window as the shell knows it
  Responder responder;
};

// Returns true when the command was handled (answered now or later), false
// for a name it does not know; the shell then rejects the call itself.
using CommandHandler = std::function<bool(Invocation)>;
// Returns true to prevent the shell's own handling of the event.
using WindowEventHandler = std::function<bool(const std::string& label, WindowEvent)>;
using TrayMenuHandler = std::function<void(const std::string& item_id)>;
// The outcome of a notification, once the notification service has answered.
using NotifyDone = std::function<void(const Status& outcome)>;
using SecondInstanceHandler =
    std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

// Which of the shell's own commands ("plugin:window|close", ...) each window
// may call; anything else is refused with "Not allowed".
using Grants = std::map<std::string, std::set<std::string>>;

// The configuration the shell is built from.
struct ShellConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string content_security_policy;
  Grants grants;
  std::vector<WindowOptions> windows;  // created when the event loop is ready
};

// Checks an event name by the shell's rules: non-empty, only ASCII letters,
// digits and '-', '/', ':', '_'.
bool is_valid_event_name(const std::string& name);

// The target of an event meant for every window.
inline constexpr char kAllWindows[] = "*";

// The shell checks what callers hand it (event names, window labels, tray
// ids) here, once, and leaves the work to a backend through the protected
// `do_…` functions, which may take their inputs as checked.
class Shell {
 public:
  virtual ~Shell() = default;

  // --- set-up, before `run` ---
  void set_command_handler(CommandHandler handler) { do_set_command_handler(std::move(handler)); }
  void set_window_event_handler(WindowEventHandler handler) {
    do_set_window_event_handler(std::move(handler));
  }
  void set_second_instance_handler(SecondInstanceHandler handler) {
    do_set_second_instance_handler(std::move(handler));
  }

  // Runs the event loop. A second instance hands its arguments to the first
  // and returns 0 before anything is created. Otherwise creates the
  // configured windows, calls `setup` once the loop is ready, and returns
  // the code given to `exit`. A failing `setup` ends the loop with
  // "Failed to setup app: " and the error on standard error, and code 1.
  int run(const std::function<Status()>& setup) { return do_run(setup); }

  // --- any thread ---
  Status post(std::function<void()> work) { return do_post(std::move(work)); }
  // Runs `work` where the pages' commands are served, after every call that
  // came before it, so that it sees what they stored. Fails once the shell
  // is shutting down.
  Status serve_in_order(std::function<void()> work) { return do_serve_in_order(std::move(work)); }
  // Whether the caller runs on the main thread.
  bool on_main_thread() { return do_on_main_thread(); }
  void exit(int code) { do_exit(code); }
  // Delivers an event to the listeners of one window, or of every window
  // (`kAllWindows`). A window that does not exist gets nothing.
  Status emit_to_window(const std::string& label, const std::string& event, const Json& payload);
  Status emit_to_all(const std::string& event, const Json& payload);
  // `emit_to_window` with the payload's keys in their written order.
  Status emit_ordered_to_window(const std::string& label, const std::string& event,
                                const OrderedJson& payload);

  // --- windows (main thread) ---
  // Refuses an empty label, `kAllWindows` and a label in use.
  Status create_window(const WindowOptions& options);
  // Starts loading the page of a window created with `load_page` false; does
  // nothing when it has started already.
  Status load_page(const std::string& label);
  bool page_requested(const std::string& label);
  bool has_window(const std::string& label) { return do_has_window(label); }
  // These refuse a label with no window: "window not found".
  Result<WindowState> window_state(const std::string& label);
  Status show_window(const std::string& label);
  // Shows the window without activating it or taking the focus.
  Status show_window_inactive(const std::string& label);
  Status hide_window(const std::string& label);
  Status focus_window(const std::string& label);
  Status set_title(const std::string& label, const std::string& title);
  Status set_shadow(const std::string& label, bool shadow);
  Status set_inner_size(const std::string& label, double width, double height);
  Result<Size> inner_size(const std::string& label);  // physical
  Result<double> scale_factor(const std::string& label);
  Status set_position(const std::string& label, int x, int y);  // physical
  // The monitor that holds the active window of the desktop (the pointer's
  // monitor when no window is active).
  Result<Monitor> active_monitor() { return do_active_monitor(); }

  // --- tray icon (main thread) ---
  // Refuses an id in use; the others refuse an id with no tray icon.
  Status create_tray(const TrayOptions& options, TrayMenuHandler on_menu);
  bool has_tray(const std::string& id) { return do_has_tray(id); }
  Status set_tray_menu(const std::string& id, const std::vector<MenuItem>& items);
  Status set_tray_tooltip(const std::string& id, const std::string& tooltip);

  // --- desktop services ---
  // Registers a global shortcut such as "Ctrl+Alt+P"; `on_press` runs on the
  // main thread when it is pressed. Main thread.
  Status register_shortcut(const std::string& accelerator, std::function<void()> on_press) {
    return do_register_shortcut(accelerator, std::move(on_press));
  }
  // Hands a notification to the desktop's notification service without
  // waiting for the service: a service that is slow or never answers holds
  // up no window. `done` (may be empty) runs once with the outcome, on the
  // main thread, when the service has answered or cannot be reached. Any
  // thread.
  void notify(const std::string& title, const std::string& body, NotifyDone done) {
    do_notify(title, body, std::move(done));
  }
  Status enable_autostart() { return do_enable_autostart(); }
  Status disable_autostart() { return do_disable_autostart(); }
  // Opens an https URL in the user's default browser.
  Status open_uri(const std::string& uri) { return do_open_uri(uri); }
  // The per-user cache folder of the program.
  std::filesystem::path cache_dir() { return do_cache_dir(); }
  // The user's download folder, looked up anew on every call so that a
  // change of the user's folders counts at once. Fails when the desktop
  // names none.
  Result<std::filesystem::path> download_dir() { return do_download_dir(); }

 protected:
  // An event on its way: `target` is a window label or `kAllWindows`,
  // `text` the payload as compact JSON text.
  struct OutgoingEvent {
    std::string target;
    std::string event;
    std::string text;
  };

  virtual void do_set_command_handler(CommandHandler handler) = 0;
  virtual void do_set_window_event_handler(WindowEventHandler handler) = 0;
  virtual void do_set_second_instance_handler(SecondInstanceHandler handler) = 0;
  virtual int do_run(const std::function<Status()>& setup) = 0;
  virtual Status do_post(std::function<void()> work) = 0;
  virtual Status do_serve_in_order(std::function<void()> work) = 0;
  virtual bool do_on_main_thread() = 0;
  virtual void do_exit(int code) = 0;
  virtual Status do_emit(OutgoingEvent event) = 0;
  virtual Status do_create_window(const WindowOptions& options) = 0;
  virtual Status do_load_page(const std::string& label) = 0;
  virtual bool do_page_requested(const std::string& label) = 0;
  virtual bool do_has_window(const std::string& label) = 0;
  virtual Result<WindowState> do_window_state(const std::string& label) = 0;
  virtual Status do_show_window(const std::string& label) = 0;
  virtual Status do_show_window_inactive(const std::string& label) = 0;
  virtual Status do_hide_window(const std::string& label) = 0;
  virtual Status do_focus_window(const std::string& label) = 0;
  virtual Status do_set_title(const std::string& label, const std::string& title) = 0;
  virtual Status do_set_shadow(const std::string& label, bool shadow) = 0;
  virtual Status do_set_inner_size(const std::string& label, double width, double height) = 0;
  virtual Result<Size> do_inner_size(const std::string& label) = 0;
  virtual Result<double> do_scale_factor(const std::string& label) = 0;
  virtual Status do_set_position(const std::string& label, int x, int y) = 0;
  virtual Result<Monitor> do_active_monitor() = 0;
  virtual Status do_create_tray(const TrayOptions& options, TrayMenuHandler on_menu) = 0;
  virtual bool do_has_tray(const std::string& id) = 0;
  virtual Status do_set_tray_menu(const std::string& id, const std::vector<MenuItem>& items) = 0;
  virtual Status do_set_tray_tooltip(const std::string& id, const std::string& tooltip) = 0;
  virtual Status do_register_shortcut(const std::string& accelerator,
                                      std::function<void()> on_press) = 0;
  virtual void do_notify(const std::string& title, const std::string& body, NotifyDone done) = 0;
  virtual Status do_enable_autostart() = 0;
  virtual Status do_disable_autostart() = 0;
  virtual Status do_open_uri(const std::string& uri) = 0;
  virtual std::filesystem::path do_cache_dir() = 0;
  virtual Result<std::filesystem::path> do_download_dir() = 0;

 private:
  Status emit_text(const std::string& target, const std::string& event, std::string text);
  Status check_window(const std::string& label);
  Status check_tray(const std::string& id);
};

}  // namespace quorvel::shell
