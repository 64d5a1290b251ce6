#pragma once

// What GTK leaves to the X server: the active window's monitor, the
// server's time and what a window shows before GTK first draws it.

#include <gtk/gtk.h>

#include "shell/shell.h"

namespace quorvel::shell::gtk {

// The monitor of the desktop's active window (the pointer's monitor when no
// window is active), in physical pixels.
Result<Monitor> active_monitor();

// A real timestamp lets the window manager grant the focus; GTK listens for
// property changes on its own windows, so the server time is read there.
guint32 current_x11_time(GtkWidget* window);

// Until GTK first draws a window that has just been mapped, the X server
// shows there what lies behind it (black, without a compositing manager),
// however long a busy machine takes to get to it. From the next mapping of
// `window` until its first drawing, the server shows a picture of `content`
// as it is drawn now (sized and placed as the window's content) instead.
void show_picture_until_drawn(GtkWidget* window, GtkWidget* content);

}  // namespace quorvel::shell::gtk
