#include "shell/uri.h"

#include <glib.h>

#include <memory>

namespace quorvel::shell {

Result<ParsedUri> parse_uri(const std::string& text) {
  if (text.find('\0') != std::string::npos) return Failure{"not a URI"};
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
  if (!uri) return Failure{"not a URI"};
  std::unique_ptr<char, decltype(&g_free)> written(g_uri_to_string(uri.get()), &g_free);
  if (!written) return Failure{"not a URI"};
  ParsedUri parsed;
  const char* scheme = g_uri_get_scheme(uri.get());
  if (scheme != nullptr) parsed.scheme = scheme;
  const char* host = g_uri_get_host(uri.get());
  if (host != nullptr) parsed.host = host;
  parsed.has_user_info = g_uri_get_userinfo(uri.get()) != nullptr;
  parsed.text = written.get();
  return parsed;
}

bool is_ip_address(const std::string& host) {
  return host.find('\0') == std::string::npos && g_hostname_is_ip_address(host.c_str());
}

}  // namespace quorvel::shell
