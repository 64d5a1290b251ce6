#pragma once

// Desktop queries that GTK leaves to the X server: the active window's
// monitor and the server's time.

#include <gtk/gtk.h>

#include "shell/shell.h"

namespace quorvel::shell::gtk {

// The monitor of the desktop's active window (the pointer's monitor when no
// window is active), in physical pixels.
Result<Monitor> active_monitor();

// A real timestamp lets the window manager grant the focus; GTK listens for
// property changes on its own windows, so the server time is read there.
guint32 current_x11_time(GtkWidget* window);

}  // namespace quorvel::shell::gtk
