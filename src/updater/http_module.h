#pragma once

// The HTTPS client as a loadable module (shell/modules.h): libcurl and its
// TLS stack are mapped only once the updater first sends a request, not at
// every start. The module holds http_client.cpp whole; the program calls it
// through `http_get` (http_client.h), which loads the module on first use.

#include "common/result.h"
#include "updater/http_client.h"

namespace quorvel {

// The module's file and its one entry. Both sides are built from the same
// tree, so the entry takes the program's own types; the version in the name
// keeps a module of another build from being called with the wrong ones.
inline constexpr char kHttpModuleFile[] = "quorvel-http.so";
inline constexpr char kHttpModuleEntry[] = "quorvel_http_get_v1";

// Sends `request` through `http_get` and puts its outcome in `reply`.
using HttpModuleEntry = void (*)(const HttpRequest* request, const OnPiece* on_piece,
                                 Result<HttpReply>* reply);

}  // namespace quorvel
