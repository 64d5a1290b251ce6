// Opens a page in an off-screen WebKitGTK view, prints the first message the
// page posts to the handler "done", and exits. Needs a display (Xvfb will do).
//
//   webkit-run URL
#include <webkit2/webkit2.h>

#include <stdio.h>

// Set only by on_done; main turns it into the exit status, 0 when the page posted and 1 when the
// timeout ended the loop.
static gboolean posted = FALSE;

static void on_done(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                    gpointer loop) {
  (void)manager;
  // The posted value is converted to a string whatever its JavaScript type, and the caller owns
  // that string, hence the g_free.
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  g_free(text);
  posted = TRUE;
  // Quitting here makes g_main_loop_run in main return, so only the first message is printed.
  g_main_loop_quit(loop);
}

static gboolean on_timeout(gpointer loop) {
  fprintf(stderr, "webkit-run: the page posted nothing in time\n");
  g_main_loop_quit(loop);
  // Returning G_SOURCE_REMOVE makes the timer fire once.
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: webkit-run URL\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The "::done" detail limits on_done to messages sent to the "done" handler registered next.
  g_signal_connect(manager, "script-message-received::done", G_CALLBACK(on_done), loop);
  webkit_user_content_manager_register_script_message_handler(manager, "done");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  // Lets a page opened from a file URL load other local files.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  g_timeout_add_seconds(120, on_timeout, loop);
  g_main_loop_run(loop);
  return posted ? 0 : 1;
}
