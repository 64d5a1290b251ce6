#include "shell/gtk_windows.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/gtk_glib.h"
#include "shell/gtk_x11.h"

namespace quorvel::shell::gtk {
namespace {

// The style a transparent window's page gets while nothing shows through it.
constexpr char kOpaqueWindowStyle[] = ":root { --window-transparent: 0; }";

// Only a compositing manager lets the desktop show through a window's
// transparent pixels; without one they show black. The page of a
// transparent window learns which through the custom property
// --window-transparent, 0 while nothing shows through (unset otherwise).
void mark_transparency(GdkScreen* screen, WebKitWebView* web) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
  webkit_user_content_manager_remove_all_style_sheets(content);
  if (gdk_screen_is_composited(screen)) return;
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(kOpaqueWindowStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

// No window manager stacks a popup, and one raises the window the user
// clicks (or that opens) above everything: an always-on-top popup covered so
// would neither be seen nor, its page taken for hidden, draw or measure its
// content again. It goes back on top whenever something covers it.
gboolean on_popup_covered(GtkWidget*, GdkEventVisibility* event, gpointer) {
  if (event->state != GDK_VISIBILITY_UNOBSCURED) gdk_window_raise(event->window);
  return FALSE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* view = static_cast<View*>(data);
  view->owner.on_view_close_request(*view);
  return TRUE;
}

// A see-through window cannot wait offscreen: nothing would show through
// it there. It is mapped cut to one pixel while it waits instead.
bool waits_offscreen(const View& view) { return !view.options.transparent; }

// The wait counts from the moment the page is about to paint its first
// screen, so that a slow machine still shows a painted window: the main
// page reports its first screen drawn; a see-through window's page reports
// nothing before it paints, so the end of its load counts. Before then the
// bound is longer.
void arm_reveal_bound(View& view) {
  if (view.reveal_bound != 0) g_source_remove(view.reveal_bound);
  const bool about_to_paint = waits_offscreen(view) ? view.drawn : view.load_finished;
  view.reveal_bound = g_timeout_add(
      about_to_paint ? kFirstScreenWaitMs : kFirstScreenLoadWaitMs,
      +[](gpointer data) -> gboolean {
        auto* waiting = static_cast<View*>(data);
        waiting->reveal_bound = 0;
        reveal(*waiting);
        return G_SOURCE_REMOVE;
      },
      &view);
}

// Moves the web view, with what it has rendered, into another window.
void move_page(View& view, GtkWidget* to) {
  GtkWidget* web = GTK_WIDGET(view.web);
  g_object_ref(web);
  gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(web)), web);
  gtk_container_add(GTK_CONTAINER(to), web);
  g_object_unref(web);
}

// The engine renders a page (and runs its frames) only in a shown window.
// Until its first screen is painted (or the bound), the page renders in an
// offscreen window of the same size, and the window itself stays unmapped:
// the screen never shows it without its page.
void stage_first_screen(View& view) {
  if (view.stage != nullptr) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(view.window), &width, &height);
  view.stage = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(view.stage), width, height);
  move_page(view, view.stage);
  gtk_widget_show(view.stage);
  arm_reveal_bound(view);
}

// A window that waits for its first screen is mapped shaped to a single
// pixel: the engine renders its page as for any shown window (an empty
// shape would count as hidden), but the screen shows nothing of it until
// the page reports the frame painted (or the bound).
void conceal_until_painted(View& view) {
  if (view.concealed) return;
  const cairo_rectangle_int_t pixel{0, 0, 1, 1};
  cairo_region_t* nearly_nothing = cairo_region_create_rectangle(&pixel);
  gtk_widget_shape_combine_region(view.window, nearly_nothing);
  cairo_region_destroy(nearly_nothing);
  view.concealed = true;
  arm_reveal_bound(view);
}

// While the window is cut to one pixel nothing of the page shows, and
// asking the engine for a picture then would block: before the page's
// first layout WebKit waits up to half a second for a picture the web
// process does not paint yet. The page renders all the same.
gboolean skip_draw_while_concealed(GtkWidget*, cairo_t*, gpointer data) {
  return static_cast<View*>(static_cast<PageHost*>(data))->concealed ? TRUE : FALSE;
}

// Whether showing the window waits for its first screen: it is then only
// noted how it is to show. A see-through window shows at once, concealed.
bool hold_back_showing(View& view, View::Showing showing) {
  if (!view.options.show_when_painted || view.revealed) return false;
  if (!waits_offscreen(view)) {
    conceal_until_painted(view);
    return false;
  }
  stage_first_screen(view);
  view.showing = std::max(view.showing, showing);
  return true;
}

// WebKitGTK draws a page larger by the desktop's text scale (the screen's
// font resolution over 96 dpi, GDK_DPI_SCALE included): a size the page
// measured in its own pixels takes that many more pixels of the window.
double page_zoom(GtkWidget* widget) {
  const double resolution = gdk_screen_get_resolution(gtk_widget_get_screen(widget));
  return resolution > 0 ? resolution / 96.0 : 1.0;
}

}  // namespace

View::View(ViewOwner& view_owner, WindowOptions window_options)
    : owner(view_owner), options(std::move(window_options)) {}

void View::on_page_loaded() {
  if (load_finished) return;
  load_finished = true;
  if (reveal_bound != 0 && !waits_offscreen(*this)) arm_reveal_bound(*this);
}

void build_window(View& view) {
  const WindowOptions& options = view.options;
  GtkWidget* window =
      gtk_window_new(options.click_through ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  view.window = window;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, options.title.c_str());
  gtk_window_set_decorated(gtk_window, options.decorated);
  // GTK holds a window that cannot be resized at its child's natural size,
  // and a web view's is its page's, never smaller than the view itself: it
  // could only grow. A popup has no frame to resize it by, so GTK may treat
  // it as resizable; its size still follows set_inner_size alone.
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
    gtk_widget_set_size_request(GTK_WIDGET(view.web), options.width, options.height);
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
    webkit_web_view_set_background_color(view.web, &clear);
    mark_transparency(screen, view.web);
    // Disconnected when the view goes.
    g_signal_connect_object(screen, "composited-changed", G_CALLBACK(mark_transparency), view.web,
                            GConnectFlags{});
  }
  if (options.click_through) {
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                       cairo_region_t* empty = cairo_region_create();
                       gtk_widget_input_shape_combine_region(widget, empty);
                       cairo_region_destroy(empty);
                     }),
                     nullptr);
  }
  if (!waits_offscreen(view)) {
    // Disconnected with the page's other handlers when the view goes.
    g_signal_connect(view.web, "draw", G_CALLBACK(skip_draw_while_concealed),
                     static_cast<PageHost*>(&view));
  }
  if (options.click_through && options.always_on_top) {
    gtk_widget_add_events(window, GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(window, "visibility-notify-event", G_CALLBACK(on_popup_covered), nullptr);
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view.web));
  gtk_widget_show(GTK_WIDGET(view.web));
  if (options.load_page) start_page_load(view);
  if (options.visible) {
    options.focusable ? show_window(view) : show_window_inactive(view);
  } else {
    gtk_widget_realize(window);
  }
}

void start_page_load(View& view) {
  if (view.page_requested) return;
  view.page_requested = true;
  load_app_page(view.web, view.options.page);
}

void close_view(std::shared_ptr<View> view) {
  if (view->reveal_bound != 0) g_source_remove(view->reveal_bound);
  g_signal_handlers_disconnect_by_data(view->window, view.get());
  disconnect_page(view->web, *view);
  gtk_widget_hide(view->window);
  if (view->stage != nullptr) gtk_widget_hide(view->stage);
  run_on_main_loop([view] {
    gtk_widget_destroy(view->window);
    if (view->stage != nullptr) gtk_widget_destroy(view->stage);
  });
}

void destroy_view_now(View& view) {
  if (view.reveal_bound != 0) g_source_remove(view.reveal_bound);
  if (view.window != nullptr) gtk_widget_destroy(view.window);
  if (view.stage != nullptr) gtk_widget_destroy(view.stage);
}

void show_window(View& view) {
  if (hold_back_showing(view, View::Showing::kShown)) return;
  gtk_widget_show(view.window);
  gtk_window_deiconify(GTK_WINDOW(view.window));
}

void show_window_inactive(View& view) {
  if (hold_back_showing(view, View::Showing::kInactive)) return;
  gtk_window_set_focus_on_map(GTK_WINDOW(view.window), FALSE);
  gtk_widget_show(view.window);
  // No window manager stacks a popup: put it back above the windows that
  // were raised since it was last shown.
  GdkWindow* gdk_window = gtk_widget_get_window(view.window);
  if (gdk_window != nullptr && view.options.click_through) gdk_window_raise(gdk_window);
}

void hide_window(View& view) {
  view.showing = View::Showing::kNone;
  gtk_widget_hide(view.window);
}

void focus_window(View& view) {
  if (hold_back_showing(view, View::Showing::kFocused)) return;
  gtk_window_present_with_time(GTK_WINDOW(view.window), current_x11_time(view.window));
  gtk_widget_grab_focus(GTK_WIDGET(view.web));
}

void minimize_window(View& view) { gtk_window_iconify(GTK_WINDOW(view.window)); }

void start_dragging(View& view) {
  GdkDisplay* display = gtk_widget_get_display(view.window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(view.window), 1, x, y, GDK_CURRENT_TIME);
}

void toggle_maximize(View& view) {
  GtkWindow* window = GTK_WINDOW(view.window);
  gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
}

WindowState window_state(View& view) {
  GtkWidget* window = view.window;
  WindowState state;
  // A window on its way to the screen with its first screen counts as shown.
  state.visible = gtk_widget_get_visible(window) || view.showing != View::Showing::kNone;
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  state.minimized =
      gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  state.focused = state.visible && gtk_window_is_active(GTK_WINDOW(window));
  return state;
}

void set_title(View& view, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(view.window), title.c_str());
}

void set_inner_size(View& view, double width, double height) {
  const double zoom = page_zoom(view.window);
  const int w = static_cast<int>(std::ceil(width * zoom));
  const int h = static_cast<int>(std::ceil(height * zoom));
  if (!view.options.resizable) gtk_widget_set_size_request(GTK_WIDGET(view.web), w, h);
  gtk_window_resize(GTK_WINDOW(view.window), w, h);
  // GTK sends a popup's size to the X server only when it differs from the
  // last size GTK heard of, and a configure notice that comes late (of the
  // placement's move, which goes out at once, or of an earlier resize) can
  // make that the very size asked for now: the window would keep an older
  // one. Nothing but these calls sizes a popup, so resize its X window too.
  GdkWindow* gdk_window = gtk_widget_get_window(view.window);
  if (gdk_window != nullptr &&
      gtk_window_get_window_type(GTK_WINDOW(view.window)) == GTK_WINDOW_POPUP) {
    gdk_window_resize(gdk_window, w, h);
  }
}

Size inner_size(View& view) {
  int width = 0;
  int height = 0;
  if (!view.options.resizable) {
    gtk_widget_get_size_request(GTK_WIDGET(view.web), &width, &height);
  } else {
    gtk_window_get_size(GTK_WINDOW(view.window), &width, &height);
  }
  const int scale = gtk_widget_get_scale_factor(view.window);
  return Size{width * scale, height * scale};
}

double scale_factor(View& view) {
  return static_cast<double>(gtk_widget_get_scale_factor(view.window));
}

void set_position(View& view, int x, int y) {
  const int scale = gtk_widget_get_scale_factor(view.window);
  gtk_window_move(GTK_WINDOW(view.window), x / scale, y / scale);
}

void reveal(View& view) {
  if (view.reveal_bound != 0) {
    g_source_remove(view.reveal_bound);
    view.reveal_bound = 0;
  }
  view.revealed = true;
  if (view.stage != nullptr) {
    const View::Showing showing = std::exchange(view.showing, View::Showing::kNone);
    if (showing != View::Showing::kNone) {
      show_picture_until_drawn(view.window, GTK_WIDGET(view.web));
      trace_start("window shown with its first screen");
    }
    move_page(view, view.window);
    gtk_widget_destroy(view.stage);
    view.stage = nullptr;
    switch (showing) {
      case View::Showing::kNone:
        break;
      case View::Showing::kInactive:
        show_window_inactive(view);
        break;
      case View::Showing::kShown:
        show_window(view);
        break;
      case View::Showing::kFocused:
        show_window(view);
        focus_window(view);
        break;
    }
  }
  if (!view.concealed) return;
  view.concealed = false;
  gtk_widget_shape_combine_region(view.window, nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(view.web));
}

void first_screen_drawn(View& view) {
  if (view.reveal_bound != 0 && waits_offscreen(view)) arm_reveal_bound(view);
}

void set_default_window_icon(const std::string& png) {
  if (png.empty()) return;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (icon != nullptr) gtk_window_set_default_icon(icon);  // the loader owns the picture
}

}  // namespace quorvel::shell::gtk
