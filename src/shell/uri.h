#pragma once

// URIs read by the platform's parser (GLib's, RFC 3986), so that the program
// checks a link by the same reading that the desktop will open it by.

#include <string>

#include "common/result.h"

namespace quorvel::shell {

struct ParsedUri {
  std::string scheme;  // lower-cased
  std::string host;    // empty when there is none
  bool has_user_info = false;
  std::string text;  // the URI as the parser writes it back out
};

// Parses `text` strictly as an absolute URI. Percent-escapes are kept as
// written, never decoded. Fails for text that is no such URI.
Result<ParsedUri> parse_uri(const std::string& text);

// Whether `host` is an IPv4 or IPv6 address literal.
bool is_ip_address(const std::string& host);

}  // namespace quorvel::shell
