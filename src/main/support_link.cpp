#include "main/support_link.h"

#include <glib.h>

#include <memory>

namespace quorvel {

Result<std::string> checked_support_url(const std::string& url) {
  const Failure refused{"Not allowed"};
  if (url.find('\0') != std::string::npos) return refused;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
  if (!uri) return refused;
  // The parser lower-cases the scheme.
  const char* scheme = g_uri_get_scheme(uri.get());
  if (scheme == nullptr || std::string_view(scheme) != "https") return refused;
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || *host == '\0') return refused;
  if (g_uri_get_userinfo(uri.get()) != nullptr) return refused;
  std::unique_ptr<char, decltype(&g_free)> text(g_uri_to_string(uri.get()), &g_free);
  if (!text) return refused;
  return std::string(text.get());
}

}  // namespace quorvel
