#include "shell/gtk_shell.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <keybinder.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <webkit2/webkit2.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib names a type "Status"; ours is the result type.
#undef Status

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>

#include "common/bounded_json.h"
#include "common/window_labels.h"
#include "shell/autostart.h"
#include "shell/command_router.h"
#include "shell/own_commands.h"
#include "shell/paths.h"
#include "shell/single_instance.h"

namespace quorvel::shell {
namespace {

constexpr char kScheme[] = "quorvel";
constexpr char kOrigin[] = "quorvel://localhost";
constexpr char kMessageHandler[] = "quorvel";
constexpr size_t kLargeFileBytes = 1 << 20;

// Runs the function body in the page: hands an event to the bridge.
constexpr char kDeliverEvent[] =
    "if (typeof window.__quorvelEvent === 'function') window.__quorvelEvent(event, "
    "JSON.parse(payload));";

// The style a transparent window's page gets while nothing shows through it.
constexpr char kOpaqueWindowStyle[] = ":root { --window-transparent: 0; }";

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorPtr {
  GError* error = nullptr;
  ~GErrorPtr() {
    if (error != nullptr) g_error_free(error);
  }
  std::string message() const { return error != nullptr ? error->message : "unknown error"; }
};

class GtkShell;

// One window: its GTK window, its web view and the content manager whose
// script messages carry this window's label.
struct View {
  GtkShell* shell = nullptr;
  WindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool page_requested = false;
  // The first screen: drawn in the page, painted on the screen.
  bool drawn = false;
  bool painted = false;
  bool load_finished = false;
  bool concealed = false;  // mapped shaped to one pixel until painted
  bool revealed = false;   // painted, or waited long enough
  guint reveal_bound = 0;  // the source that reveals the window anyway
  // Events kept for a page that loads later until it listens: the latest
  // payload of each event.
  std::map<std::string, std::string> held_events;
};

struct Tray {
  std::string id;
  AppIndicator* indicator = nullptr;
  TrayMenuHandler on_menu;
  bool reported_unavailable = false;
};

struct TrayItem {
  Tray* tray;
  std::string id;
};

// One notification on its way to the notification service.
struct NotifyRequest {
  std::string app_name;
  std::string title;
  std::string body;
  NotifyDone done;

  void finish(const Status& outcome) {
    if (done) done(outcome);
  }
};

// D-Bus texts must be UTF-8: a stray byte becomes U+FFFD.
std::string valid_utf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

void on_notify_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<NotifyRequest> request(static_cast<NotifyRequest*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    request->finish({});
    return;
  }
  std::string message = error != nullptr ? error->message : "no answer";
  if (error != nullptr) g_error_free(error);
  request->finish(Failure{message});
}

// org.freedesktop.Notifications.Notify: app name, no notification to
// replace, no icon, the title and body, no actions, no hints, the server's
// own time-out.
void on_notify_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<NotifyRequest*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    std::string message = error != nullptr ? error->message : "no session bus";
    if (error != nullptr) g_error_free(error);
    request->finish(Failure{message});
    delete request;
    return;
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", valid_utf8(request->app_name).c_str(), 0u,
                                       "", valid_utf8(request->title).c_str(),
                                       valid_utf8(request->body).c_str(), &actions, &hints, -1);
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         on_notify_answered, request);
  g_object_unref(bus);
}

struct Shortcut {
  std::string keystring;
  std::function<void()> on_press;
};

gboolean run_posted_once(gpointer data) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  (*work)();
  return G_SOURCE_REMOVE;
}

// "Ctrl+Alt+P" -> "<Ctrl><Alt>P", as keybinder reads accelerators.
Result<std::string> keybinder_accelerator(const std::string& accelerator) {
  std::string result;
  size_t begin = 0;
  while (true) {
    const size_t plus = accelerator.find('+', begin);
    const std::string part = accelerator.substr(begin, plus - begin);
    if (part.empty()) return Failure{"invalid accelerator: " + accelerator};
    if (plus == std::string::npos) {
      result += part;
      break;
    }
    static const std::map<std::string, std::string> kModifiers = {
        {"Ctrl", "<Ctrl>"}, {"Control", "<Ctrl>"}, {"Alt", "<Alt>"},
        {"Shift", "<Shift>"}, {"Super", "<Super>"}};
    const auto modifier = kModifiers.find(part);
    if (modifier == kModifiers.end()) return Failure{"unknown modifier: " + part};
    result += modifier->second;
    begin = plus + 1;
  }
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(result.c_str(), &key, &modifiers);
  if (key == 0) return Failure{"invalid accelerator: " + accelerator};
  return result;
}

class GtkShell final : public Shell, private WindowControls {
 public:
  explicit GtkShell(GtkShellOptions options)
      : options_(std::move(options)),
        router_(options_.config.version, options_.config.grants,
                static_cast<WindowControls&>(*this)) {
    automation_ = std::find(options_.args.begin(), options_.args.end(), "--automation") !=
                  options_.args.end();
#ifndef QUORVEL_AUTOMATION
    automation_ = false;  // a user's build never lets a driver in
#endif
  }

  ~GtkShell() override {
    for (auto& [label, view] : views_) {
      if (view->reveal_bound != 0) g_source_remove(view->reveal_bound);
      if (view->window != nullptr) gtk_widget_destroy(view->window);
    }
  }

  // --- set-up ---
  void set_command_handler(CommandHandler handler) override {
    router_.set_handler(std::move(handler));
  }
  void set_window_event_handler(WindowEventHandler handler) override {
    window_events_ = std::move(handler);
  }
  void set_second_instance_handler(SecondInstanceHandler handler) override {
    second_instance_ = std::move(handler);
  }

  int run(const std::function<Status()>& setup) override {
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
    create_web_context();
    for (const auto& window : options_.config.windows) {
      if (auto status = create_window(window); !status) {
        std::cerr << "failed to start Quorvel: " << status.error() << "\n";
        return 1;
      }
    }
    // The set-up step runs once the loop is running.
    enqueue([this, &setup] {
      if (auto status = setup(); !status) {
        std::cerr << "Failed to setup app: " << status.error() << "\n";
        exit(1);
      }
    });
    gtk_main();
    flush_session_bus();
    return exit_code_.load();
  }

  // --- any thread ---
  Status post(std::function<void()> work) override {
    enqueue(std::move(work));
    return {};
  }

  void exit(int code) override {
    if (exiting_.exchange(true)) return;
    exit_code_ = code;
    enqueue([] { gtk_main_quit(); });
  }

  Status emit_to_window(const std::string& label, const std::string& event,
                        const Json& payload) override {
    return emit_text(label, event, to_json_text(payload));
  }

  Status emit_ordered_to_window(const std::string& label, const std::string& event,
                                const OrderedJson& payload) override {
    return emit_text(label, event, to_json_text(payload));
  }

  Status emit_text(const std::string& label, const std::string& event, std::string text) {
    if (!is_valid_event_name(event)) return Failure{"invalid event name: " + event};
    enqueue([this, label, event, text = std::move(text)] {
      if (label == "*") {
        for (auto& [name, view] : views_) deliver(*view, event, text);
      } else if (const auto it = views_.find(label); it != views_.end()) {
        deliver(*it->second, event, text);
      }
    });
    return {};
  }

  Status emit_to_all(const std::string& event, const Json& payload) override {
    return emit_to_window("*", event, payload);
  }

  // --- windows ---
  Status create_window(const WindowOptions& options) override {
    if (views_.contains(options.label)) return Failure{"a window with this label exists"};
    auto view = std::make_unique<View>();
    view->shell = this;
    view->options = options;
    create_web_view(*view);

    GtkWidget* window = gtk_window_new(options.click_through ? GTK_WINDOW_POPUP
                                                             : GTK_WINDOW_TOPLEVEL);
    view->window = window;
    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, options.title.c_str());
    gtk_window_set_decorated(gtk_window, options.decorated);
    // GTK holds a window that cannot be resized at its child's natural size,
    // and a web view's is its page's, never smaller than the view itself: it
    // could only grow. A popup has no frame to resize it by, so GTK may
    // treat it as resizable; its size still follows set_inner_size alone.
    gtk_window_set_resizable(gtk_window, options.resizable || options.click_through);
    gtk_window_set_default_size(gtk_window, options.width, options.height);
    if (options.min_width > 0 || options.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = options.min_width;
      hints.min_height = options.min_height;
      gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (!options.resizable) {
      // A window that cannot be resized takes its child's natural size.
      gtk_widget_set_size_request(GTK_WIDGET(view->web), options.width, options.height);
    }
    if (options.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(gtk_window, options.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk_window, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk_window, options.skip_taskbar);
    if (!options.focusable) {
      gtk_window_set_accept_focus(gtk_window, FALSE);
      gtk_window_set_focus_on_map(gtk_window, FALSE);
      gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    }
    if (options.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(window);
      GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
      if (visual != nullptr) gtk_widget_set_visual(window, visual);
      gtk_widget_set_app_paintable(window, TRUE);
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view->web, &clear);
      mark_transparency(screen, view->web);
      // Disconnected when the view goes.
      g_signal_connect_object(screen, "composited-changed", G_CALLBACK(mark_transparency),
                              view->web, GConnectFlags{});
    }
    if (options.click_through) {
      g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         cairo_region_t* empty = cairo_region_create();
                         gtk_widget_input_shape_combine_region(widget, empty);
                         cairo_region_destroy(empty);
                       }),
                       nullptr);
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), view.get());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->web));
    gtk_widget_show(GTK_WIDGET(view->web));
    if (options.load_page) start_page_load(*view);
    if (options.visible) {
      options.focusable ? gtk_widget_show(window) : show_inactive(*view);
    } else {
      gtk_widget_realize(window);
    }
    views_[options.label] = std::move(view);
    return {};
  }

  Status load_page(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    start_page_load(**view);
    return {};
  }

  bool page_requested(const std::string& label) override {
    auto view = find(label);
    return view && (*view)->page_requested;
  }

  bool has_window(const std::string& label) override { return views_.contains(label); }

  Result<WindowState> window_state(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    GtkWidget* window = (*view)->window;
    WindowState state;
    state.visible = gtk_widget_get_visible(window);
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    state.minimized = gdk_window != nullptr &&
                      (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.focused = state.visible && gtk_window_is_active(GTK_WINDOW(window));
    return state;
  }

  Status show_window(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    conceal_until_painted(**view);
    gtk_widget_show((*view)->window);
    gtk_window_deiconify(GTK_WINDOW((*view)->window));
    return {};
  }

  Status show_window_inactive(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    show_inactive(**view);
    return {};
  }

  Status hide_window(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    gtk_widget_hide((*view)->window);
    return {};
  }

  Status focus_window(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    conceal_until_painted(**view);
    gtk_window_present_with_time(GTK_WINDOW((*view)->window), current_x11_time((*view)->window));
    gtk_widget_grab_focus(GTK_WIDGET((*view)->web));
    return {};
  }

  Status set_title(const std::string& label, const std::string& title) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    gtk_window_set_title(GTK_WINDOW((*view)->window), title.c_str());
    return {};
  }

  // Undecorated GTK windows draw no shadow of their own.
  Status set_shadow(const std::string& label, bool) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    return {};
  }

  Status set_inner_size(const std::string& label, double width, double height) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    const int w = static_cast<int>(std::lround(width));
    const int h = static_cast<int>(std::lround(height));
    if (!(*view)->options.resizable) gtk_widget_set_size_request(GTK_WIDGET((*view)->web), w, h);
    gtk_window_resize(GTK_WINDOW((*view)->window), w, h);
    return {};
  }

  Result<Size> inner_size(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    int width = 0;
    int height = 0;
    GtkWindow* window = GTK_WINDOW((*view)->window);
    if (!(*view)->options.resizable) {
      gtk_widget_get_size_request(GTK_WIDGET((*view)->web), &width, &height);
    } else {
      gtk_window_get_size(window, &width, &height);
    }
    const int scale = gtk_widget_get_scale_factor((*view)->window);
    return Size{width * scale, height * scale};
  }

  Result<double> scale_factor(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    return static_cast<double>(gtk_widget_get_scale_factor((*view)->window));
  }

  Status set_position(const std::string& label, int x, int y) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    const int scale = gtk_widget_get_scale_factor((*view)->window);
    gtk_window_move(GTK_WINDOW((*view)->window), x / scale, y / scale);
    return {};
  }

  Result<Monitor> active_monitor() override {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return Failure{"no display"};
    GdkMonitor* monitor = nullptr;
    if (GDK_IS_X11_DISPLAY(display)) monitor = monitor_of_active_x11_window(display);
    if (monitor == nullptr) {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      int x = 0;
      int y = 0;
      if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
    if (monitor == nullptr) return Failure{"Overlay monitor information unavailable"};
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle bounds;
    GdkRectangle work_area;
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work_area);
    auto physical = [scale](const GdkRectangle& r) {
      return Rect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
    };
    return Monitor{physical(bounds), physical(work_area), static_cast<double>(scale)};
  }

  // --- tray ---
  Status create_tray(const TrayOptions& options, TrayMenuHandler on_menu) override {
    if (trays_.contains(options.id)) return Failure{"a tray icon with this id exists"};
    const std::filesystem::path cache = cache_dir();
    if (cache.empty()) return Failure{"no private cache folder for the tray icon"};
    const std::filesystem::path icon_dir = cache / "tray";
    std::error_code error;
    std::filesystem::create_directories(icon_dir, error);
    if (error) return Failure{error.message()};
    const std::string icon_name = options_.config.identifier + "-" + options.id;
    // Written under a new name, then renamed: a link left in its place is
    // replaced, never followed.
    const std::filesystem::path icon_file = icon_dir / (icon_name + ".png");
    const std::filesystem::path icon_temp = icon_dir / (icon_name + ".png.tmp");
    if (Status written = write_new_file(icon_temp, options.icon_png); !written) return written;
    std::filesystem::rename(icon_temp, icon_file, error);
    if (error) return Failure{error.message()};

    auto tray = std::make_unique<Tray>();
    tray->id = options.id;
    tray->on_menu = std::move(on_menu);
    tray->indicator = app_indicator_new_with_path(
        (options_.config.identifier + "." + options.id).c_str(), icon_name.c_str(),
        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str());
    if (tray->indicator == nullptr) return Failure{"the tray icon could not be created"};
    app_indicator_set_title(tray->indicator, options_.config.product_name.c_str());
    g_signal_connect(tray->indicator, "connection-changed", G_CALLBACK(on_tray_connection),
                     tray.get());
    Tray* raw = tray.get();
    trays_[options.id] = std::move(tray);
    install_menu(*raw, options.items);
    set_tooltip(*raw, options.tooltip);
    app_indicator_set_status(raw->indicator, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  bool has_tray(const std::string& id) override { return trays_.contains(id); }

  Status set_tray_menu(const std::string& id, const std::vector<MenuItem>& items) override {
    const auto it = trays_.find(id);
    if (it == trays_.end()) return Failure{"tray icon not found"};
    install_menu(*it->second, items);
    return {};
  }

  Status set_tray_tooltip(const std::string& id, const std::string& tooltip) override {
    const auto it = trays_.find(id);
    if (it == trays_.end()) return Failure{"tray icon not found"};
    set_tooltip(*it->second, tooltip);
    return {};
  }

  // --- desktop services ---
  Status register_shortcut(const std::string& accelerator,
                           std::function<void()> on_press) override {
    if (!keybinder_ready_) {
      GdkDisplay* display = gdk_display_get_default();
      if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return Failure{"global shortcuts need an X11 display"};
      }
      keybinder_init();
      keybinder_ready_ = true;
    }
    auto keystring = keybinder_accelerator(accelerator);
    if (!keystring) return Failure{keystring.error()};
    auto shortcut = std::make_unique<Shortcut>(Shortcut{*keystring, std::move(on_press)});
    if (!keybinder_bind(shortcut->keystring.c_str(), on_shortcut, shortcut.get())) {
      return Failure{"the key combination is taken by another program"};
    }
    shortcuts_.push_back(std::move(shortcut));
    return {};
  }

  // Asynchronous all the way: the session bus connection, then the call to
  // the notification service. Their answers arrive on the main loop (the
  // default context, whichever thread called).
  void notify(const std::string& title, const std::string& body, NotifyDone done) override {
    auto* request = new NotifyRequest{options_.config.product_name, title, body, std::move(done)};
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_notify_bus_ready, request);
  }

  Status enable_autostart() override { return enable_autostart_entry(); }

  Status disable_autostart() override { return disable_autostart_entry(); }

  Status open_uri(const std::string& uri) override {
    GErrorPtr error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error.error)) {
      return Failure{error.message()};
    }
    return {};
  }

  std::filesystem::path cache_dir() override {
    return user_cache_dir(options_.config.identifier);
  }

 private:
  // --- window controls behind the shell's own commands ---
  Status close_window(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    if (window_events_ && window_events_(label, WindowEvent::kCloseRequested)) return {};
    destroy_view(label);
    return {};
  }

  Status minimize_window(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    gtk_window_iconify(GTK_WINDOW((*view)->window));
    return {};
  }

  Status start_dragging(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    GdkDisplay* display = gtk_widget_get_display((*view)->window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW((*view)->window), 1, x, y, GDK_CURRENT_TIME);
    return {};
  }

  Status toggle_maximize(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    GtkWindow* window = GTK_WINDOW((*view)->window);
    gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
    return {};
  }

  Status first_screen_drawn(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    if ((*view)->drawn) return {};
    (*view)->drawn = true;
    if (label == kMainLabel) trace_start("first screen drawn in the main window's page");
    if (window_events_) window_events_(label, WindowEvent::kFirstScreenDrawn);
    return {};
  }

  Status first_screen_painted(const std::string& label) override {
    auto view = find(label);
    if (!view) return Failure{view.error()};
    if (!(*view)->painted && label == kMainLabel) trace_start("first screen painted");
    (*view)->painted = true;
    reveal(**view);
    return {};
  }

  // A window that waits for its first screen is mapped shaped to a single
  // pixel: the engine renders its page as for any shown window (an empty
  // shape would count as hidden), but the screen shows nothing of it until
  // the page reports the frame painted (or the bound).
  void conceal_until_painted(View& view) {
    if (!view.options.show_when_painted || view.revealed || view.concealed) return;
    const cairo_rectangle_int_t pixel{0, 0, 1, 1};
    cairo_region_t* nearly_nothing = cairo_region_create_rectangle(&pixel);
    gtk_widget_shape_combine_region(view.window, nearly_nothing);
    cairo_region_destroy(nearly_nothing);
    view.concealed = true;
    arm_reveal_bound(view);
  }

  void reveal(View& view) {
    if (view.reveal_bound != 0) {
      g_source_remove(view.reveal_bound);
      view.reveal_bound = 0;
    }
    view.revealed = true;
    if (!view.concealed) return;
    view.concealed = false;
    gtk_widget_shape_combine_region(view.window, nullptr);
  }

  // The wait counts from the end of the page's load (its scripts have run
  // by then), so that a slow machine still shows a painted window; a load
  // that never ends has a longer bound.
  static void arm_reveal_bound(View& view) {
    if (view.reveal_bound != 0) g_source_remove(view.reveal_bound);
    view.reveal_bound = g_timeout_add(
        view.load_finished ? kFirstScreenWaitMs : kFirstScreenLoadWaitMs,
        +[](gpointer data) -> gboolean {
          auto* waiting = static_cast<View*>(data);
          waiting->reveal_bound = 0;
          waiting->shell->reveal(*waiting);
          return G_SOURCE_REMOVE;
        },
        &view);
  }

  void start_page_load(View& view) {
    if (view.page_requested) return;
    view.page_requested = true;
    webkit_web_view_load_uri(view.web, page_uri(view.options.page).c_str());
  }

  // Runs `work` on the main thread; safe from any thread.
  // The process ends right after the loop: answers still queued for the
  // session bus (the panel's call that chose Quit in the tray menu) go out
  // first, or the caller is left with no reply.
  static void flush_session_bus() {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }

  static void enqueue(std::function<void()> work) {
    auto* data = new std::function<void()>(std::move(work));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_once, data, nullptr);
  }

  Result<View*> find(const std::string& label) {
    const auto it = views_.find(label);
    if (it == views_.end()) return Failure{"window not found"};
    return it->second.get();
  }

  // Closes a window for good. It is forgotten at once, so that no later
  // event, command or query reaches it, and destroyed from the main loop,
  // never inside a signal of the window or of its page (a close command
  // arrives in the page's own message handler).
  void destroy_view(const std::string& label) {
    const auto it = views_.find(label);
    if (it == views_.end()) return;
    std::shared_ptr<View> view(std::move(it->second));
    views_.erase(it);
    router_.forget(label);
    if (view->reveal_bound != 0) g_source_remove(view->reveal_bound);
    g_signal_handlers_disconnect_by_data(view->window, view.get());
    g_signal_handlers_disconnect_by_data(view->web, view.get());
    g_signal_handlers_disconnect_by_data(view->content, view.get());
    gtk_widget_hide(view->window);
    enqueue([view] { gtk_widget_destroy(view->window); });
  }

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* view = static_cast<View*>(data);
    GtkShell* shell = view->shell;
    const std::string label = view->options.label;
    if (shell->window_events_ && shell->window_events_(label, WindowEvent::kCloseRequested)) {
      return TRUE;
    }
    shell->destroy_view(label);
    return TRUE;
  }

  // Only a compositing manager lets the desktop show through a window's
  // transparent pixels; without one they show black. The page of a
  // transparent window learns which through the custom property
  // --window-transparent, 0 while nothing shows through (unset otherwise).
  static void mark_transparency(GdkScreen* screen, WebKitWebView* web) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
    webkit_user_content_manager_remove_all_style_sheets(content);
    if (gdk_screen_is_composited(screen)) return;
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(kOpaqueWindowStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  static void show_inactive(View& view) {
    gtk_window_set_focus_on_map(GTK_WINDOW(view.window), FALSE);
    gtk_widget_show(view.window);
    // No window manager stacks a popup: put it back above the windows that
    // were raised since it was last shown.
    GdkWindow* gdk_window = gtk_widget_get_window(view.window);
    if (gdk_window != nullptr && view.options.click_through) gdk_window_raise(gdk_window);
  }

  // A real timestamp lets the window manager grant the focus; GTK listens
  // for property changes on its own windows, so the server time is read there.
  static guint32 current_x11_time(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
      return gdk_x11_get_server_time(gdk_window);
    }
    return GDK_CURRENT_TIME;
  }

  // The monitor of the window that the window manager reports as active.
  static GdkMonitor* monitor_of_active_x11_window(GdkDisplay* display) {
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const Atom active = XInternAtom(xdisplay, "_NET_ACTIVE_WINDOW", True);
    if (active == None) return nullptr;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int status =
        XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), active, 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &remaining, &data);
    ::Window xid = None;
    if (status == Success && data != nullptr && count == 1 && format == 32) {
      xid = *reinterpret_cast<::Window*>(data);
    }
    if (data != nullptr) XFree(data);
    GdkMonitor* monitor = nullptr;
    if (xid != None) {
      GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, xid);
      if (foreign != nullptr) {
        monitor = gdk_display_get_monitor_at_window(display, foreign);
        g_object_unref(foreign);
      }
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return monitor;
  }

  // --- web views ---
  void create_web_context() {
    const std::string data_dir = (options_.web_data_dir / "data").string();
    const std::string cache = (options_.web_data_dir / "cache").string();
    // Without a folder of its own the web view keeps nothing on disk.
    GObjectPtr<WebKitWebsiteDataManager> manager(
        options_.web_data_dir.empty()
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                              "base-cache-directory", cache.c_str(), nullptr));
    context_ = webkit_web_context_new_with_website_data_manager(manager.get());
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context_, kScheme, serve_file, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (automation_) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }

  void create_web_view(View& view) {
    view.content = webkit_user_content_manager_new();
    g_signal_connect(view.content, "script-message-with-reply-received::quorvel",
                     G_CALLBACK(on_script_message), &view);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        view.content, kMessageHandler, nullptr);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(
        settings.get(), g_getenv("QUORVEL_WEB_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

    // Every view after the first shares the first one's web process.
    WebKitWebView* related = views_.empty() ? nullptr : views_.begin()->second->web;
    if (related != nullptr) {
      // A related view follows the first one's automation setting.
      view.web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                              "user-content-manager", view.content, "settings",
                                              settings.get(), nullptr));
    } else {
      view.web = WEBKIT_WEB_VIEW(g_object_new(
          WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", view.content,
          "settings", settings.get(), "is-controlled-by-automation", automation_, nullptr));
    }
    g_object_unref(view.content);  // the view holds it
    g_signal_connect(view.web, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view.web, "load-failed", G_CALLBACK(on_load_failed), &view);
    g_signal_connect(view.web, "load-changed", G_CALLBACK(on_load_changed), &view);
    g_signal_connect(view.web, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     &view);
    g_signal_connect(view.web, "close", G_CALLBACK(on_web_view_close), &view);
  }

  // The page asked to close its window (a script's window.close(), or a
  // driver closing it): the same as the window's own close button. Closing
  // a web view is left to its owner.
  static void on_web_view_close(WebKitWebView*, gpointer data) {
    on_delete_event(nullptr, nullptr, data);
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) {
    std::cerr << "Page of window " << static_cast<View*>(data)->options.label << " failed to load "
              << (uri != nullptr ? uri : "") << ": " << error->message << "\n";
    return FALSE;
  }

  // A new page (a reload after a crash, say) listens to nothing until it asks.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* view = static_cast<View*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) view->shell->router_.forget(view->options.label);
    if (event == WEBKIT_LOAD_FINISHED && !view->load_finished) {
      view->load_finished = true;
      if (view->reveal_bound != 0) arm_reveal_bound(*view);
    }
  }

  static void on_web_process_terminated(WebKitWebView* web, WebKitWebProcessTerminationReason,
                                        gpointer data) {
    // The page died with its process: bring it back rather than leave a blank window.
    std::cerr << "Page of window " << static_cast<View*>(data)->options.label
              << " lost its web process; reloading\n";
    webkit_web_view_reload(web);
  }

  // Pages stay on the program's own origin; nothing else may load in a view
  // that can call native commands.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
        g_str_has_prefix(uri, (std::string(kOrigin) + "/").c_str())) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // A mail link the user clicked opens in their mail program, outside the app.
    if (uri != nullptr && g_str_has_prefix(uri, "mailto:") &&
        webkit_navigation_action_is_user_gesture(action)) {
      GErrorPtr error;
      if (!g_app_info_launch_default_for_uri(uri, nullptr, &error.error)) {
        std::cerr << "Could not open the mail program: " << error.message() << "\n";
      }
    }
    return TRUE;
  }

  static void serve_file(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string key = path != nullptr ? path : "";
    std::optional<std::string> bytes;
    if (shell->options_.files != nullptr) bytes = shell->options_.files->get(key);
    if (!bytes) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", key.c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const auto size = static_cast<gint64>(bytes->size());
    auto* owned = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) {
          auto* text = static_cast<std::string*>(p);
          const bool large = text->size() > kLargeFileBytes;
          delete text;
          // The city catalogue is read once or twice in a session that may
          // last days: hand its memory back rather than keep it in the heap.
          if (large) malloc_trim(0);
        },
        owned);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    g_bytes_unref(body);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(),
                                                std::string(media_type_for(key)).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                shell->policy_for(key).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  // The configured policy, with the script hashes of the file table added.
  std::string policy_for(const std::string& key) const {
    std::string policy = options_.config.content_security_policy;
    if (options_.files == nullptr) return policy;
    std::vector<std::string> hashes = options_.files->global_script_hashes();
    for (auto& hash : options_.files->page_script_hashes(key)) hashes.push_back(hash);
    if (hashes.empty()) return policy;
    policy += "; script-src 'self'";
    for (const auto& hash : hashes) policy += " " + hash;
    return policy;
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* view = static_cast<View*>(data);
    GtkShell* shell = view->shell;
    // Only our own pages may speak to the native side.
    const char* uri = webkit_web_view_get_uri(view->web);
    if (uri == nullptr || !g_str_has_prefix(uri, (std::string(kOrigin) + "/").c_str())) {
      webkit_script_message_reply_return_error_message(reply, "Not allowed");
      return TRUE;
    }
    if (view->options.label == kMainLabel) trace_first_page_call();
    char* text = jsc_value_to_json(message, 0);
    Json parsed = parse_bounded_json(text != nullptr ? text : "null");
    g_free(text);
    if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
      webkit_script_message_reply_return_error_message(reply, "Malformed command");
      return TRUE;
    }
    Json args = parsed.value("args", Json::object());

    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    Responder responder([shell, reply, context](bool ok, std::string answer) {
      // May be answered from any thread; the reply goes out on the main thread.
      shell->enqueue([reply, context, ok, answer = std::move(answer)] {
        if (ok) {
          // The result goes as its JSON text, which the page parses: WebKit
          // does not keep an object's key order when it carries a value
          // across to the page, and some answers' order is their form.
          JSCValue* result = jsc_value_new_string(context, answer.c_str());
          webkit_script_message_reply_return_value(reply, result);
          g_object_unref(result);
        } else {
          webkit_script_message_reply_return_error_message(reply, answer.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    });
    const std::string command = parsed["command"].get<std::string>();
    const Json event = args.is_object() ? args.value("event", Json()) : Json();
    shell->router_.route(Invocation{command, std::move(args), view->options.label, responder});
    if (command == kEventListen && event.is_string()) {
      shell->deliver_held(*view, event.get<std::string>());
    }
    return TRUE;
  }

  // For the start-up benchmark: QUORVEL_TRACE_START holds the wall-clock time
  // in nanoseconds at which the program was launched.
  static void trace_start(const char* what) {
    const char* start = g_getenv("QUORVEL_TRACE_START");
    if (start == nullptr) return;
    const double elapsed_ms =
        (static_cast<double>(g_get_real_time()) * 1000.0 - g_ascii_strtod(start, nullptr)) / 1e6;
    std::cerr << "Quorvel: " << what << " after " << elapsed_ms << " ms\n";
  }

  static void trace_first_page_call() {
    static bool traced = false;
    if (traced) return;
    traced = true;
    trace_start("first call from the main page");
  }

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
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "event", "s", event.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
    webkit_web_view_call_async_javascript_function(view.web, kDeliverEvent, -1,
                                                   g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

  // --- automation (test builds) ---
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->options_.config.product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), shell);
  }

  // The driver's first window is the main page; a later request gets the
  // overlay's view.
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    const char* label = shell->automation_views_++ == 0 ? kMainLabel : kOverlayLabel;
    const auto it = shell->views_.find(label);
    return it == shell->views_.end() ? nullptr : it->second->web;
  }

  // --- tray and shortcuts ---
  void install_menu(Tray& tray, const std::vector<MenuItem>& items) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : items) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      auto* data = new TrayItem{&tray, item.id};
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
            auto* chosen = static_cast<TrayItem*>(p);
            if (chosen->tray->on_menu) chosen->tray->on_menu(chosen->id);
          }),
          data, [](gpointer p, GClosure*) { delete static_cast<TrayItem*>(p); },
          GConnectFlags{});
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(tray.indicator, GTK_MENU(menu));
  }

  static void set_tooltip(Tray& tray, const std::string& tooltip) {
    // StatusNotifier hosts show the title as the tooltip.
    app_indicator_set_title(tray.indicator, tooltip.c_str());
  }

  static void on_tray_connection(AppIndicator*, gboolean connected, gpointer data) {
    auto* tray = static_cast<Tray*>(data);
    if (!connected && !tray->reported_unavailable) {
      tray->reported_unavailable = true;
      std::cerr << "Tray icon unavailable: no StatusNotifier host on the session bus\n";
    }
  }

  static void on_shortcut(const char*, gpointer data) {
    auto* shortcut = static_cast<Shortcut*>(data);
    if (shortcut->on_press) shortcut->on_press();
  }

  GtkShellOptions options_;
  CommandRouter router_;
  WindowEventHandler window_events_;
  SecondInstanceHandler second_instance_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<View>> views_;
  std::map<std::string, std::unique_ptr<Tray>> trays_;
  std::vector<std::unique_ptr<Shortcut>> shortcuts_;
  bool keybinder_ready_ = false;
  bool automation_ = false;
  int automation_views_ = 0;
  std::atomic<bool> exiting_{false};
  std::atomic<int> exit_code_{0};
};

// What the window manager and the task switcher show for every window.
void set_default_window_icon(const std::string& png) {
  if (png.empty()) return;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                              png.size(), nullptr) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (icon != nullptr) gtk_window_set_default_icon(icon);  // the loader owns the picture
}

}  // namespace

std::string page_uri(const std::string& page) { return std::string(kOrigin) + "/" + page; }

std::unique_ptr<Shell> create_gtk_shell(GtkShellOptions options) {
  int argc = 0;
  char** argv = nullptr;
  // The overlay's placement and stacking and the global shortcuts are X11
  // features; in a Wayland session they work through XWayland.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&argc, &argv)) return nullptr;
  set_default_window_icon(options.window_icon_png);
  return std::make_unique<GtkShell>(std::move(options));
}

}  // namespace quorvel::shell
