#include "main/support_link.h"

#include <glib.h>

#include <memory>
#include <string_view>

namespace quorvel {
namespace {

// The parser accepts and re-encodes characters that no host name may hold
// (a space, for one); such a host is refused rather than opened as mangled.
bool is_plain_host(std::string_view host) {
  if (host.find(':') != std::string_view::npos) {
    return g_hostname_is_ip_address(std::string(host).c_str());  // an IPv6 literal
  }
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F ||
        std::string_view("#%/<>?@[\\]^|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<std::string> checked_support_url(const std::string& url) {
  const Failure refused{"Not allowed"};
  if (url.find('\0') != std::string::npos) return refused;
  // Percent-escapes are kept as written: decoding them and writing the URL
  // back out would turn "%26" in a query into a separator and "%2F" in a path
  // into a slash, and open another page than the one asked for.
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
  if (!uri) return refused;
  // The parser lower-cases the scheme.
  const char* scheme = g_uri_get_scheme(uri.get());
  if (scheme == nullptr || std::string_view(scheme) != "https") return refused;
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || *host == '\0' || !is_plain_host(host)) return refused;
  if (g_uri_get_userinfo(uri.get()) != nullptr) return refused;
  std::unique_ptr<char, decltype(&g_free)> text(g_uri_to_string(uri.get()), &g_free);
  if (!text) return refused;
  return std::string(text.get());
}

}  // namespace quorvel
