#include "shell/gtk_shell.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "common/window_labels.h"
#include "shell/autostart.h"
#include "shell/command_router.h"
#include "shell/command_thread.h"
#include "shell/gtk_glib.h"
#include "shell/gtk_notify.h"
#include "shell/gtk_shortcuts.h"
#include "shell/gtk_tray.h"
#include "shell/gtk_web.h"
#include "shell/gtk_windows.h"
#include "shell/gtk_x11.h"
#include "shell/own_commands.h"
#include "shell/paths.h"
#include "shell/single_instance.h"

namespace quorvel::shell {
namespace {

using gtk::View;

bool automation_asked(const GtkShellOptions& options) {
#ifdef QUORVEL_AUTOMATION
  return std::find(options.args.begin(), options.args.end(), "--automation") != options.args.end();
#else
  (void)options;
  return false;  // a user's build never lets a driver in
#endif
}

// The shell on GTK: its windows, pages, tray icons and shortcuts, and the
// program's commands routed from the pages.
class GtkShell final : public Shell, private WindowControls, private gtk::ViewOwner {
 public:
  explicit GtkShell(GtkShellOptions options)
      : options_(std::move(options)),
        router_(options_.config.version, options_.config.grants,
                static_cast<WindowControls&>(*this)),
        web_(gtk::WebOptions{options_.web_data_dir, options_.files,
                             options_.config.content_security_policy, options_.config.product_name,
                             automation_asked(options_)},
             [this](const char* label) -> WebKitWebView* {
               const auto it = views_.find(label);
               return it == views_.end() ? nullptr : it->second->web;
             }),
        trays_(options_.config.identifier, options_.config.product_name) {}

  ~GtkShell() override {
    commands_.finish();
    for (auto& [label, view] : views_) gtk::destroy_view_now(*view);
  }

 private:
  // --- set-up ---
  void do_set_command_handler(CommandHandler handler) override {
    router_.set_handler(std::move(handler));
  }
  void do_set_window_event_handler(WindowEventHandler handler) override {
    window_events_ = std::move(handler);
  }
  void do_set_second_instance_handler(SecondInstanceHandler handler) override {
    second_instance_ = std::move(handler);
  }

  int do_run(const std::function<Status()>& setup) override {
    if (!options_.instance_key.empty()) {
      if (auto code = claim_instance()) return *code;
    }
    web_.start();
    for (const auto& window : options_.config.windows) {
      if (auto status = create_window(window); !status) {
        std::cerr << "failed to start Quorvel: " << status.error() << "\n";
        return 1;
      }
    }
    // The set-up step runs once the loop is running.
    gtk::run_on_main_loop([this, &setup] {
      if (auto status = setup(); !status) {
        std::cerr << "Failed to setup app: " << status.error() << "\n";
        exit(1);
      }
    });
    gtk_main();
    // What the pages sent before the end is served: no save they made is lost.
    commands_.finish();
    gtk::flush_session_bus();
    return exit_code_.load();
  }

  // The exit code when this process is not to run: a later launch that
  // handed over, or one whose running instance does not answer.
  std::optional<int> claim_instance() {
    auto instance = claim_single_instance(
        options_.instance_key, options_.args,
        [this](std::vector<std::string> args, std::string cwd) {
          // Arrives on the main loop.
          if (second_instance_) second_instance_(args, cwd);
        },
        options_.instance_fallback_dir);
    if (!instance.ok()) {
      std::cerr << "Single instance unavailable: " << instance.error() << "\n";
    } else if (*instance == InstanceRole::kSecondary) {
      return 0;
    } else if (*instance == InstanceRole::kUnanswered) {
      // Two instances would fire every reminder twice: leave it to the running one.
      std::cerr << "Quorvel is running already but does not answer\n";
      return 1;
    }
    return std::nullopt;
  }

  // --- any thread ---
  Status do_post(std::function<void()> work) override {
    gtk::run_on_main_loop(std::move(work));
    return {};
  }

  Status do_serve_in_order(std::function<void()> work) override {
    if (!commands_.submit(std::move(work))) return Failure{"The program is shutting down"};
    return {};
  }

  bool do_on_main_thread() override { return std::this_thread::get_id() == main_thread_; }

  void do_exit(int code) override {
    if (exiting_.exchange(true)) return;
    exit_code_ = code;
    gtk::run_on_main_loop([] { gtk_main_quit(); });
  }

  Status do_emit(OutgoingEvent event) override {
    gtk::run_on_main_loop([this, event = std::move(event)] {
      if (event.target == kAllWindows) {
        for (auto& [name, view] : views_) deliver(*view, event.event, event.text);
      } else if (const auto it = views_.find(event.target); it != views_.end()) {
        deliver(*it->second, event.event, event.text);
      }
    });
    return {};
  }

  // --- windows ---
  Status do_create_window(const WindowOptions& options) override {
    auto view = std::make_unique<View>(static_cast<gtk::ViewOwner&>(*this), options);
    // Every view after the first shares the first one's web process.
    WebKitWebView* related = views_.empty() ? nullptr : views_.begin()->second->web;
    view->web = web_.create_view(*view, related);
    gtk::build_window(*view);
    views_[options.label] = std::move(view);
    return {};
  }

  Status do_load_page(const std::string& label) override {
    gtk::start_page_load(checked(label));
    return {};
  }

  bool do_page_requested(const std::string& label) override {
    return checked(label).page_requested;
  }

  bool do_has_window(const std::string& label) override { return views_.contains(label); }

  Result<WindowState> do_window_state(const std::string& label) override {
    return gtk::window_state(checked(label));
  }

  Status do_show_window(const std::string& label) override {
    gtk::show_window(checked(label));
    return {};
  }

  Status do_show_window_inactive(const std::string& label) override {
    gtk::show_window_inactive(checked(label));
    return {};
  }

  Status do_hide_window(const std::string& label) override {
    gtk::hide_window(checked(label));
    return {};
  }

  Status do_focus_window(const std::string& label) override {
    gtk::focus_window(checked(label));
    return {};
  }

  Status do_set_title(const std::string& label, const std::string& title) override {
    gtk::set_title(checked(label), title);
    return {};
  }

  // Undecorated GTK windows draw no shadow of their own.
  Status do_set_shadow(const std::string&, bool) override { return {}; }

  Status do_set_inner_size(const std::string& label, double width, double height) override {
    gtk::set_inner_size(checked(label), width, height);
    return {};
  }

  Result<Size> do_inner_size(const std::string& label) override {
    return gtk::inner_size(checked(label));
  }

  Result<double> do_scale_factor(const std::string& label) override {
    return gtk::scale_factor(checked(label));
  }

  Status do_set_position(const std::string& label, int x, int y) override {
    gtk::set_position(checked(label), x, y);
    return {};
  }

  Result<Monitor> do_active_monitor() override { return gtk::active_monitor(); }

  // --- tray ---
  Status do_create_tray(const TrayOptions& options, TrayMenuHandler on_menu) override {
    return trays_.create(options, std::move(on_menu), cache_dir());
  }

  bool do_has_tray(const std::string& id) override { return trays_.has(id); }

  Status do_set_tray_menu(const std::string& id, const std::vector<MenuItem>& items) override {
    trays_.set_menu(id, items);
    return {};
  }

  Status do_set_tray_tooltip(const std::string& id, const std::string& tooltip) override {
    trays_.set_tooltip(id, tooltip);
    return {};
  }

  // --- desktop services ---
  Status do_register_shortcut(const std::string& accelerator,
                              std::function<void()> on_press) override {
    return shortcuts_.add(accelerator, std::move(on_press));
  }

  void do_notify(const std::string& title, const std::string& body, NotifyDone done) override {
    // The desktop entry is named after the identifier.
    gtk::send_notification({options_.config.product_name, options_.config.identifier}, title, body,
                           std::move(done));
  }

  Status do_enable_autostart() override { return enable_autostart_entry(); }

  Status do_disable_autostart() override { return disable_autostart_entry(); }

  Status do_open_uri(const std::string& uri) override {
    gtk::GErrorPtr error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error.error)) {
      return Failure{error.message()};
    }
    return {};
  }

  std::filesystem::path do_cache_dir() override {
    return user_cache_dir(options_.config.identifier);
  }

  Result<std::filesystem::path> do_download_dir() override { return user_download_dir(); }

  // --- window controls behind the shell's own commands ---
  Status close_window(const std::string& label) override {
    if (!views_.contains(label)) return Failure{"window not found"};
    if (window_events_ && window_events_(label, WindowEvent::kCloseRequested)) return {};
    forget_view(label);
    return {};
  }

  Status minimize_window(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    gtk::minimize_window(**view);
    return {};
  }

  Status start_dragging(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    gtk::start_dragging(**view);
    return {};
  }

  Status toggle_maximize(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    gtk::toggle_maximize(**view);
    return {};
  }

  Status first_screen_drawn(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    if ((*view)->drawn) return {};
    (*view)->drawn = true;
    gtk::first_screen_drawn(**view);
    if (label == kMainLabel) gtk::trace_start("first screen drawn in the main window's page");
    if (window_events_) window_events_(label, WindowEvent::kFirstScreenDrawn);
    return {};
  }

  Status first_screen_painted(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    if (!(*view)->painted && label == kMainLabel) gtk::trace_start("first screen painted");
    (*view)->painted = true;
    gtk::reveal(**view);
    return {};
  }

  // --- what the windows report ---
  // Main thread: the message is read and served on the command thread; the
  // shell's own commands come back here.
  void on_view_call(View& view, std::string text, Responder responder) override {
    const bool queued = commands_.submit(
        [this, label = view.options.label, text = std::move(text), responder]() mutable {
          std::optional<Invocation> call = gtk::read_page_call(text, label, responder);
          text = std::string();  // a records section is megabytes: free it here, not later
          if (!call) return;
          if (!is_own_command(call->command)) {
            router_.route(std::move(*call));
            return;
          }
          gtk::run_on_main_loop(
              [this, call = std::move(*call)]() mutable { route_own_command(std::move(call)); });
        });
    if (!queued) responder.reject("The program is shutting down");
  }

  // Main thread.
  void route_own_command(Invocation call) {
    const std::string command = call.command;
    const std::string label = call.window_label;
    const Json event = call.args.is_object() ? call.args.value("event", Json()) : Json();
    router_.route(std::move(call));
    if (command == kEventListen && event.is_string()) {
      if (auto view = find(label)) deliver_held(**view, event.get<std::string>());
    }
  }

  // A new page listens to nothing until it asks.
  void on_view_page_replaced(View& view) override { router_.forget(view.options.label); }

  void on_view_close_request(View& view) override {
    const std::string label = view.options.label;
    if (window_events_ && window_events_(label, WindowEvent::kCloseRequested)) return;
    forget_view(label);
  }

  // --- events to the pages ---
  void deliver_held(View& view, const std::string& event) {
    const auto held = view.held_events.find(event);
    if (held == view.held_events.end()) return;
    const std::string payload = std::move(held->second);
    view.held_events.erase(held);
    deliver(view, event, payload);
  }

  void deliver(View& view, const std::string& event, const std::string& payload) {
    if (!router_.listens(view.options.label, event)) {
      // A page loaded later may not listen yet: it gets the latest of each.
      if (!view.options.load_page) view.held_events[event] = payload;
      return;
    }
    gtk::deliver_event(view.web, event, payload);
  }

  // The window of a label the shell has checked.
  View& checked(const std::string& label) { return *views_.at(label); }

  Result<View*> find(const std::string& label) {
    const auto it = views_.find(label);
    if (it == views_.end()) return Failure{"window not found"};
    return it->second.get();
  }

  // Closes a window for good. It is forgotten at once, so that no later
  // event, command or query reaches it (a close command arrives in the
  // page's own message handler).
  void forget_view(const std::string& label) {
    const auto it = views_.find(label);
    if (it == views_.end()) return;
    std::shared_ptr<View> view(std::move(it->second));
    views_.erase(it);
    router_.forget(label);
    gtk::close_view(std::move(view));
  }

  GtkShellOptions options_;
  CommandRouter router_;
  WindowEventHandler window_events_;
  SecondInstanceHandler second_instance_;
  gtk::WebEngine web_;
  std::map<std::string, std::unique_ptr<View>> views_;
  gtk::TrayIcons trays_;
  gtk::GlobalShortcuts shortcuts_;
  std::atomic<bool> exiting_{false};
  std::atomic<int> exit_code_{0};
  const std::thread::id main_thread_ = std::this_thread::get_id();
  // Last: ends first, before the states its work reaches.
  CommandThread commands_;
};

}  // namespace

std::unique_ptr<Shell> create_gtk_shell(GtkShellOptions options) {
  int argc = 0;
  char** argv = nullptr;
  // The overlay's placement and stacking and the global shortcuts are X11
  // features; in a Wayland session they work through XWayland.
  gdk_set_allowed_backends("x11,*");
  // The windows' class (WM_CLASS on X11, the app id on Wayland) is the
  // identifier, which names the desktop entry (StartupWMClass): the desktop
  // then shows the entry's name and icon for them. The program name is set
  // before GTK starts, which would take the file's name instead; the class
  // after, which GTK would set to the name with a capital letter.
  const std::string& identifier = options.config.identifier;
  if (!identifier.empty()) g_set_prgname(identifier.c_str());
  if (!options.config.product_name.empty()) {
    g_set_application_name(options.config.product_name.c_str());
  }
  if (!gtk_init_check(&argc, &argv)) return nullptr;
  if (!identifier.empty()) gdk_set_program_class(identifier.c_str());
  gtk::set_default_window_icon(options.window_icon_png);
  return std::make_unique<GtkShell>(std::move(options));
}

}  // namespace quorvel::shell
