#include "shell/gtk_notify.h"

#include <gio/gio.h>

#include <memory>

namespace quorvel::shell::gtk {
namespace {

// One notification on its way to the notification service.
struct NotifyRequest {
  std::string app_name;
  std::string desktop_entry;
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
// replace, no icon, the title and body, no actions, the server's own
// time-out. The one hint, "desktop-entry", names the launcher's entry, from
// which the service takes the program's icon and the user's settings for it.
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
  if (!request->desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(valid_utf8(request->desktop_entry).c_str()));
  }
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", valid_utf8(request->app_name).c_str(), 0u,
                                       "", valid_utf8(request->title).c_str(),
                                       valid_utf8(request->body).c_str(), &actions, &hints, -1);
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         on_notify_answered, request);
  g_object_unref(bus);
}

}  // namespace

// Their answers arrive on the main loop (the default context, whichever
// thread called).
void send_notification(NotificationSender sender, std::string title, std::string body,
                       NotifyDone done) {
  auto* request = new NotifyRequest{std::move(sender.app_name), std::move(sender.desktop_entry),
                                    std::move(title), std::move(body), std::move(done)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_notify_bus_ready, request);
}

void flush_session_bus() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace quorvel::shell::gtk
