#include "main/support_link.h"

#include <string_view>
#include <utility>

#include "shell/uri.h"

namespace quorvel {
namespace {

// The parser accepts and re-encodes characters that no host name may hold
// (a space, for one); such a host is refused rather than opened as mangled.
bool is_plain_host(std::string_view host) {
  if (host.find(':') != std::string_view::npos) {
    return shell::is_ip_address(std::string(host));  // an IPv6 literal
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
  auto uri = shell::parse_uri(url);
  if (!uri) return refused;
  // The parser lower-cases the scheme.
  if (uri->scheme != "https") return refused;
  if (uri->host.empty() || !is_plain_host(uri->host)) return refused;
  if (uri->has_user_info) return refused;
  return std::move(uri->text);
}

}  // namespace quorvel
