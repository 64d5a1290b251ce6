/* A stand-in for the parts of a desktop that the end-to-end tests need and
 * Xvfb lacks:
 *
 *   desktop_tool watch
 *       Owns org.kde.StatusNotifierWatcher on the session bus, as a panel's
 *       tray host does, and prints "item <bus name> <object path>" for every
 *       tray icon that registers. Runs until killed.
 *   desktop_tool menu <bus name> <object path>
 *       Prints the icon's "title <text>" and, per menu entry, "item <id> <label>".
 *   desktop_tool click <bus name> <object path> <label>
 *       Sends "clicked" to the menu entry with that label, as a panel does.
 *   desktop_tool grab <key>
 *       Holds a passive grab of Ctrl+Alt+<key> (as another program that owns
 *       the shortcut does), prints "grabbed" and runs until killed.
 *   desktop_tool silent-notifications
 *       Owns org.freedesktop.Notifications as a notification service that
 *       has hung: prints "notifications" once it owns the name and
 *       "notify <summary>|<body>" and "hint desktop-entry <value>" for every
 *       Notify call, and never answers one. Runs until killed.
 *   desktop_tool panel <height>
 *       Maps a dock window that reserves <height> pixels at the top of the
 *       screen, prints "panel" once the window manager has it, runs until killed.
 *   desktop_tool ping <window id>
 *       Sends the window manager's ping (_NET_WM_PING) to the X window again
 *       and again, 5 ms after each answer, as a window manager does to find a
 *       hung program; the program's main loop answers it. For each line read
 *       on standard input it prints "longest <ms>": the longest wait for an
 *       answer since the line before, a wait still running included. Ends
 *       when its input does.
 *   desktop_tool size <window name>
 *       Prints "size <width>x<height>" of the top-level X window of that name,
 *       as the X server has it ("none" when there is none).
 *   desktop_tool late-configure <window name> <width> <height>
 *       Sends that window a ConfigureNotify of the given size at its place, as
 *       the X server's notice of an earlier configure that reaches the program
 *       after a later one; prints "sent".
 *   desktop_tool cover <window name>
 *       Maps a window over that one and raises it, as a window manager raises
 *       the window the user clicks; prints "above" once the named window is
 *       back above the cover, "below" if it is not within five seconds.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static const char kWatcherXml[] =
    "<node>"
    " <interface name='org.kde.StatusNotifierWatcher'>"
    "  <method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "  <method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "  <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "  <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "  <property name='ProtocolVersion' type='i' access='read'/>"
    "  <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "  <signal name='StatusNotifierHostRegistered'/>"
    " </interface>"
    "</node>";

static GPtrArray* g_items;

static void on_watcher_call(GDBusConnection* connection, const char* sender, const char* path,
                            const char* interface, const char* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer data) {
  (void)path, (void)interface, (void)data;
  if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const char* service = NULL;
    g_variant_get(parameters, "(&s)", &service);
    /* An item names either its object path (on the caller's connection) or a bus name. */
    const char* bus = service[0] == '/' ? sender : service;
    const char* object = service[0] == '/' ? service : "/StatusNotifierItem";
    char* entry = g_strdup_printf("%s%s", bus, object);
    g_ptr_array_add(g_items, entry);
    printf("item %s %s\n", bus, object);
    fflush(stdout);
    g_dbus_connection_emit_signal(connection, NULL, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", entry), NULL);
  }
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* on_watcher_property(GDBusConnection* connection, const char* sender,
                                     const char* path, const char* interface, const char* property,
                                     GError** error, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)error, (void)data;
  if (strcmp(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (guint i = 0; i < g_items->len; ++i) {
    g_variant_builder_add(&items, "s", (const char*)g_ptr_array_index(g_items, i));
  }
  return g_variant_builder_end(&items);
}

static void on_bus(GDBusConnection* connection, const char* name, gpointer data) {
  (void)name;
  GDBusNodeInfo* info = (GDBusNodeInfo*)data;
  static const GDBusInterfaceVTable vtable = {on_watcher_call, on_watcher_property, NULL, {0}};
  g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0],
                                    &vtable, NULL, NULL, NULL);
}

static void on_name_acquired(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)data;
  printf("watching %s\n", name);
  fflush(stdout);
}

static void on_name_lost(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)data;
  fprintf(stderr, "cannot own %s\n", name);
  exit(1);
}

static int watch(void) {
  g_items = g_ptr_array_new_with_free_func(g_free);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name_acquired, on_name_lost, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}

static const char kNotificationsXml[] =
    "<node>"
    " <interface name='org.freedesktop.Notifications'>"
    "  <method name='Notify'>"
    "   <arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "   <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "   <arg type='u' direction='out'/>"
    "  </method>"
    " </interface>"
    "</node>";

static void on_notify_call(GDBusConnection* connection, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  if (strcmp(method, "Notify") != 0) return;
  const char* summary = "";
  const char* body = "";
  GVariant* hints = NULL;
  g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", NULL, NULL, NULL, &summary, &body, NULL, &hints,
                NULL);
  const char* desktop_entry = "";
  g_variant_lookup(hints, "desktop-entry", "&s", &desktop_entry);
  printf("notify %s|%s\n", summary, body);
  printf("hint desktop-entry %s\n", desktop_entry);
  g_variant_unref(hints);
  fflush(stdout);
  /* Kept and never answered: the caller waits for the bus's time-out. */
  g_object_ref(invocation);
}

static void on_notifications_bus(GDBusConnection* connection, const char* name, gpointer data) {
  (void)name;
  GDBusNodeInfo* info = (GDBusNodeInfo*)data;
  static const GDBusInterfaceVTable vtable = {on_notify_call, NULL, NULL, {0}};
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                    info->interfaces[0], &vtable, NULL, NULL, NULL);
}

static void on_notifications_acquired(GDBusConnection* connection, const char* name,
                                      gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("notifications\n");
  fflush(stdout);
}

static int silent_notifications(void) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kNotificationsXml, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_notifications_bus, on_notifications_acquired, on_name_lost, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}

static GVariant* call(GDBusConnection* bus, const char* name, const char* path,
                      const char* interface, const char* method, GVariant* args,
                      const char* reply_type) {
  GError* error = NULL;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, args,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : NULL,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
  if (reply == NULL) {
    fprintf(stderr, "%s.%s: %s\n", interface, method, error->message);
    exit(2);
  }
  return reply;
}

static GVariant* item_property(GDBusConnection* bus, const char* name, const char* path,
                               const char* property) {
  GVariant* reply = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), "(v)");
  GVariant* value = NULL;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

/* Lists the top level of the item's menu; returns the id of `wanted` (or -1). */
static int walk_menu(const char* name, const char* path, const char* wanted, int print) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (bus == NULL) exit(2);
  GVariant* title = item_property(bus, name, path, "Title");
  GVariant* menu_path = item_property(bus, name, path, "Menu");
  if (print) printf("title %s\n", g_variant_get_string(title, NULL));
  GVariant* layout =
      call(bus, name, g_variant_get_string(menu_path, NULL), "com.canonical.dbusmenu", "GetLayout",
           g_variant_new("(ii@as)", 0, 1, g_variant_new_strv(NULL, 0)), "(u(ia{sv}av))");
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  int found = -1;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = NULL;
    g_variant_get(child, "(i@a{sv}@av)", &id, &properties, NULL);
    const char* label = "";
    g_variant_lookup(properties, "label", "&s", &label);
    if (print) printf("item %d %s\n", id, label);
    if (wanted != NULL && strcmp(label, wanted) == 0) found = id;
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  if (wanted != NULL && found >= 0) {
    g_variant_unref(
        call(bus, name, g_variant_get_string(menu_path, NULL), "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", found, "clicked", g_variant_new_int32(0), 0u), NULL));
  }
  fflush(stdout);
  return found;
}

static Display* open_display(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "no display\n");
    exit(2);
  }
  return display;
}

static _Noreturn void grab(const char* key) {
  Display* display = open_display();
  const KeySym sym = XStringToKeysym(key);
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (sym == NoSymbol || code == 0) exit(2);
  const unsigned int modifiers = ControlMask | Mod1Mask;
  /* With and without Num Lock and Caps Lock, as a desktop's shortcut daemon grabs. */
  const unsigned int locks[] = {0, Mod2Mask, LockMask, Mod2Mask | LockMask};
  for (size_t i = 0; i < sizeof locks / sizeof locks[0]; ++i) {
    XGrabKey(display, code, modifiers | locks[i], DefaultRootWindow(display), True, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(display, False);
  printf("grabbed\n");
  fflush(stdout);
  for (;;) pause();
}

static _Noreturn void panel(int height) {
  Display* display = open_display();
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, (unsigned)width,
                                      (unsigned)height, 0, 0, 0x303030);
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace, (unsigned char*)&dock, 1);
  /* left, right, top, bottom, then the start and end of each edge's span */
  long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                  XA_CARDINAL, 32, PropModeReplace, (unsigned char*)strut, 12);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, (unsigned char*)strut, 4);
  XStoreName(display, window, "test panel");
  /* Where it was put, not where the window manager would place it. */
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | PPosition;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  XSelectInput(display, window, StructureNotifyMask);
  /* A window manager that has announced itself may not yet redirect maps: a
   * window mapped then stays unmanaged and reserves nothing. It has the
   * window once it frames it; until then, map it again. */
  for (int managed = 0; !managed;) {
    XMapWindow(display, window);
    XSync(display, False);
    for (int waited = 0; !managed && waited < 50; ++waited) {
      while (!managed && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        managed = event.type == ReparentNotify;
      }
      if (!managed) usleep(20000);
    }
    if (!managed) {
      XUnmapWindow(display, window);
      XSync(display, False);
    }
  }
  printf("panel\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

static double monotonic_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static int ping(Window window) {
  Display* display = open_display();
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom net_wm_ping = XInternAtom(display, "_NET_WM_PING", False);
  /* The answer goes to the root window, to whoever listens there. */
  XSelectInput(display, root, SubstructureNotifyMask);
  long serial = 0;
  double sent = 0;    /* when the unanswered ping went out; 0 when none is out */
  double next = 0;    /* when to send the next one */
  double longest = 0; /* since the last report */
  char line[256];
  for (;;) {
    const double now = monotonic_ms();
    if (sent == 0 && now >= next) {
      XEvent event;
      memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = (long)net_wm_ping;
      event.xclient.data.l[1] = ++serial;
      event.xclient.data.l[2] = (long)window;
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
      sent = now;
    }
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols &&
          (Atom)event.xclient.data.l[0] == net_wm_ping && event.xclient.data.l[1] == serial &&
          sent != 0) {
        const double waited = monotonic_ms() - sent;
        if (waited > longest) longest = waited;
        sent = 0;
        next = monotonic_ms() + 5;
      }
    }
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(0, &ready);
    FD_SET(ConnectionNumber(display), &ready);
    struct timeval wait = {0, 2000};
    if (select(ConnectionNumber(display) + 1, &ready, NULL, NULL, &wait) < 0) return 1;
    if (FD_ISSET(0, &ready)) {
      if (fgets(line, sizeof line, stdin) == NULL) return 0;
      const double running = sent != 0 ? monotonic_ms() - sent : 0;
      printf("longest %.1f\n", running > longest ? running : longest);
      fflush(stdout);
      longest = 0;
    }
  }
}

/* The top-level X window named `name` (override-redirect windows are the
 * root's children too), topmost first; None when there is none. */
static Window named_window(Display* display, const char* name) {
  Window root = None;
  Window parent = None;
  Window* children = NULL;
  unsigned int count = 0;
  Window found = None;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return None;
  }
  for (unsigned int i = count; i-- > 0 && found == None;) {
    char* text = NULL;
    if (XFetchName(display, children[i], &text) && text != NULL) {
      if (strcmp(text, name) == 0) found = children[i];
      XFree(text);
    }
  }
  if (children != NULL) XFree(children);
  return found;
}

static int size(const char* name) {
  Display* display = open_display();
  const Window window = named_window(display, name);
  XWindowAttributes attributes;
  if (window == None || !XGetWindowAttributes(display, window, &attributes)) {
    printf("none\n");
  } else {
    printf("size %dx%d\n", attributes.width, attributes.height);
  }
  return 0;
}

static int late_configure(const char* name, int width, int height) {
  Display* display = open_display();
  const Window window = named_window(display, name);
  XWindowAttributes attributes;
  if (window == None || !XGetWindowAttributes(display, window, &attributes)) return 1;
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.event = window;
  event.xconfigure.window = window;
  event.xconfigure.x = attributes.x;
  event.xconfigure.y = attributes.y;
  event.xconfigure.width = width;
  event.xconfigure.height = height;
  event.xconfigure.override_redirect = attributes.override_redirect;
  XSendEvent(display, window, False, StructureNotifyMask, &event);
  XSync(display, False);
  printf("sent\n");
  return 0;
}

/* Whether `upper` is stacked above `lower` among the root's children. */
static int stacked_above(Display* display, Window upper, Window lower) {
  Window root = None;
  Window parent = None;
  Window* children = NULL;
  unsigned int count = 0;
  int upper_at = -1;
  int lower_at = -1;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == upper) upper_at = (int)i;
    if (children[i] == lower) lower_at = (int)i;
  }
  if (children != NULL) XFree(children);
  return upper_at > lower_at && lower_at >= 0;
}

static int cover(const char* name) {
  Display* display = open_display();
  const Window window = named_window(display, name);
  XWindowAttributes attributes;
  if (window == None || !XGetWindowAttributes(display, window, &attributes)) return 1;
  XSetWindowAttributes settings;
  settings.override_redirect = True;
  settings.background_pixel = WhitePixel(display, DefaultScreen(display));
  const Window cover = XCreateWindow(
      display, DefaultRootWindow(display), attributes.x - 10, attributes.y - 10,
      (unsigned)attributes.width + 20, (unsigned)attributes.height + 20, 0, CopyFromParent,
      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &settings);
  XMapRaised(display, cover);
  XSync(display, False);
  const double until = monotonic_ms() + 5000;
  int above = 0;
  while (!(above = stacked_above(display, window, cover)) && monotonic_ms() < until) {
    usleep(20000);
  }
  printf(above ? "above\n" : "below\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "watch") == 0) return watch();
  if (argc == 2 && strcmp(argv[1], "silent-notifications") == 0) return silent_notifications();
  if (argc == 4 && strcmp(argv[1], "menu") == 0) {
    walk_menu(argv[2], argv[3], NULL, 1);
    return 0;
  }
  if (argc == 5 && strcmp(argv[1], "click") == 0) {
    return walk_menu(argv[2], argv[3], argv[4], 0) >= 0 ? 0 : 1;
  }
  if (argc == 3 && strcmp(argv[1], "grab") == 0) grab(argv[2]);
  if (argc == 3 && strcmp(argv[1], "panel") == 0) panel(atoi(argv[2]));
  if (argc == 3 && strcmp(argv[1], "ping") == 0) return ping((Window)strtoul(argv[2], NULL, 0));
  if (argc == 3 && strcmp(argv[1], "size") == 0) return size(argv[2]);
  if (argc == 3 && strcmp(argv[1], "cover") == 0) return cover(argv[2]);
  if (argc == 5 && strcmp(argv[1], "late-configure") == 0) {
    return late_configure(argv[2], atoi(argv[3]), atoi(argv[4]));
  }
  fprintf(stderr,
          "usage: desktop_tool watch | silent-notifications | menu BUS PATH | "
          "click BUS PATH LABEL | grab KEY | panel HEIGHT | ping WINDOW | size NAME | "
          "late-configure NAME WIDTH HEIGHT | cover NAME\n");
  return 2;
}
