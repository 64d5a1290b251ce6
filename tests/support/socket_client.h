#pragma once

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <filesystem>

namespace quorvel::testing {

// A client connection to the local socket at `socket`, as a second launch
// makes it; null when nothing listens there. The caller unrefs it.
inline GSocketConnection* connect_to(const std::filesystem::path& socket) {
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
  GSocketConnection* connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  g_object_unref(address);
  g_object_unref(client);
  return connection;
}

}  // namespace quorvel::testing
