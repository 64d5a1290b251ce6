#pragma once

// The check of a link that `open_support` hands to the browser.

#include <string>

#include "common/result.h"

namespace quorvel {

// Parses `url` strictly as an absolute URI. It must have the scheme https
// (any case), a non-empty host and no user information. Yields the URL as
// the parser writes it back out, which is what is opened, so that what was
// checked is exactly what runs; "Not allowed" otherwise.
Result<std::string> checked_support_url(const std::string& url);

}  // namespace quorvel
