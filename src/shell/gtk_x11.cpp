#include "shell/gtk_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
// Xlib names a type "Status"; ours is the result type.
#undef Status

namespace quorvel::shell::gtk {
namespace {

// The monitor of the window that the window manager reports as active.
GdkMonitor* monitor_of_active_x11_window(GdkDisplay* display) {
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Atom active = XInternAtom(xdisplay, "_NET_ACTIVE_WINDOW", True);
  if (active == None) return nullptr;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), active, 0, 1, False,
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

}  // namespace

Result<Monitor> active_monitor() {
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

guint32 current_x11_time(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    return gdk_x11_get_server_time(gdk_window);
  }
  return GDK_CURRENT_TIME;
}

namespace {

// The window's own drawing is there: it goes back to no background, so that
// a later resize does not show the picture again.
gboolean forget_picture(GtkWidget* window, cairo_t*, gpointer) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(forget_picture), nullptr);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window != nullptr) {
    XSetWindowBackgroundPixmap(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), None);
  }
  return FALSE;
}

}  // namespace

void show_picture_until_drawn(GtkWidget* window, GtkWidget* content) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return;
  const int scale = gdk_window_get_scale_factor(gdk_window);
  const int width = gtk_widget_get_allocated_width(content) * scale;
  const int height = gtk_widget_get_allocated_height(content) * scale;
  if (width <= 0 || height <= 0) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  const Window xid = GDK_WINDOW_XID(gdk_window);
  GdkVisual* visual = gdk_window_get_visual(gdk_window);
  const Pixmap pixmap =
      XCreatePixmap(display, xid, static_cast<unsigned>(width), static_cast<unsigned>(height),
                    static_cast<unsigned>(gdk_visual_get_depth(visual)));
  cairo_surface_t* surface =
      cairo_xlib_surface_create(display, pixmap, gdk_x11_visual_get_xvisual(visual), width, height);
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(content, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // The window holds on to its background: the pixmap's own name can go.
  XSetWindowBackgroundPixmap(display, xid, pixmap);
  XFreePixmap(display, pixmap);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(forget_picture), nullptr);
  g_signal_connect_after(window, "draw", G_CALLBACK(forget_picture), nullptr);
}

}  // namespace quorvel::shell::gtk
