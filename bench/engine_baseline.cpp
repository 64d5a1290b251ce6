// The bare engine for the start-up benchmark: one GTK window with one web
// view, made with the program's own web context and view settings, showing a
// trivial page from the program's scheme, and, as the program has, a second
// view related to the first (one web process for both) in a hidden window
// that loads nothing. What it costs to start and to keep is what WebKitGTK
// itself costs here; bench/startup.sh sets the program beside it.
//
//   quorvel_engine_baseline [--one-view | --overlay-shown] <folder for the web data>
//
// With --one-view the hidden related view is left out. With --overlay-shown
// the related view loads the trivial page too and its window shows, as the
// program's overlay does while it shows a reminder (transparent, as the
// program's overlay window is): the floor for a program with two pages on
// the screen.
//
// With QUORVEL_TRACE_START (the launch time in nanoseconds since the epoch)
// it writes "first screen painted after <ms> ms" to standard error when the
// page's first frame is on the screen, as the program does.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr char kPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Engine</title></head>"
    "<body style=\"margin:0;background:#101318;color:#e8e6e1;font:16px sans-serif\">"
    "<p style=\"padding:24px\">The bare engine.</p>"
    "<script>requestAnimationFrame(() => requestAnimationFrame(() =>"
    " window.webkit.messageHandlers.painted.postMessage('painted')));</script>"
    "</body></html>";

void trace_start(const char* what) {
  const char* start = g_getenv("QUORVEL_TRACE_START");
  if (start == nullptr) return;
  const double elapsed_ms =
      (static_cast<double>(g_get_real_time()) * 1000.0 - g_ascii_strtod(start, nullptr)) / 1e6;
  std::cerr << "Engine: " << what << " after " << elapsed_ms << " ms\n";
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  GBytes* body = g_bytes_new_static(kPage, sizeof kPage - 1);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(sizeof kPage - 1),
                                   "text/html");
  g_object_unref(stream);
  g_bytes_unref(body);
}

void on_painted(WebKitUserContentManager*, gpointer, gpointer) {
  static bool traced = false;
  if (traced) return;
  traced = true;
  trace_start("first screen painted");
}

WebKitSettings* program_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

// The program's overlay window: transparent, its page told through a user
// style sheet when nothing can show through it (no compositing manager).
void make_transparent(GtkWidget* window, WebKitWebView* web, WebKitUserContentManager* content) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(web, &clear);
  if (gdk_screen_is_composited(screen)) return;
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      ":root { --window-transparent: 0; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

// The overlay's counterpart: a view related to `main` (the same web process)
// in a window that is realised but not shown, with no page; or, `shown`,
// with the trivial page in a shown transparent window.
void add_related_view(WebKitWebView* main, bool shown) {
  WebKitSettings* settings = program_view_settings();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* web =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(window), 520, 88);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
  gtk_widget_show(GTK_WIDGET(web));
  if (shown) make_transparent(window, web, content);
  g_object_unref(content);
  if (!shown) {
    gtk_widget_realize(window);
    return;
  }
  webkit_web_view_load_uri(web, "quorvel://localhost/overlay.html");
  gtk_widget_show(window);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 3 ? argv[1] : "";
  const bool one_view = option == "--one-view";
  const bool overlay_shown = option == "--overlay-shown";
  if (argc != 2 && !one_view && !overlay_shown) {
    std::cerr
        << "usage: quorvel_engine_baseline [--one-view | --overlay-shown] <folder for the web "
           "data>\n";
    return 2;
  }
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "no display\n";
    return 1;
  }
  const std::string folder = argv[argc - 1];
  const std::string data = folder + "/data";
  const std::string cache = folder + "/cache";

  // The program's web context: its own folders, its memory-pressure limit
  // (src/shell/gtk_web.cpp), the document-viewer cache model, and its scheme
  // as secure and CORS-enabled.
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 130);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.45);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 5);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "quorvel", serve_page, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quorvel");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvel");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::painted", G_CALLBACK(on_painted), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "painted");

  WebKitSettings* settings = program_view_settings();
  auto* web =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Engine");
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 680);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
  webkit_web_view_load_uri(web, "quorvel://localhost/index.html");
  gtk_widget_show_all(window);
  if (!one_view) add_related_view(web, overlay_shown);
  gtk_main();
  g_object_unref(context);
  return 0;
}
