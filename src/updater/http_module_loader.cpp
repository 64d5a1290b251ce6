// The program's `http_get`: the HTTPS module, loaded on the first request.

#include "shell/modules.h"
#include "updater/http_client.h"
#include "updater/http_module.h"

namespace quorvel {

Result<HttpReply> http_get(const HttpRequest& request, const OnPiece& on_piece) {
  auto entry = shell::module_symbol(kHttpModuleFile, kHttpModuleEntry);
  if (!entry) return Failure{"The HTTP client cannot start: " + entry.error()};
  Result<HttpReply> reply = Failure{"The HTTP client gave no answer"};
  reinterpret_cast<HttpModuleEntry> (*entry)(&request, &on_piece, &reply);
  return reply;
}

}  // namespace quorvel
