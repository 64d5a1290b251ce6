// The entry of the HTTPS module (http_module.h), built into the module only.

#include <exception>

#include "updater/http_module.h"

QUORVEL_MODULE_ENTRY void quorvel_http_get_v1(const quorvel::HttpRequest* request,
                                              const quorvel::OnPiece* on_piece,
                                              quorvel::Result<quorvel::HttpReply>* reply) {
  try {
    *reply = quorvel::http_get(*request, *on_piece);
  } catch (const std::exception& error) {
    // Nothing may unwind into the program across the module's edge.
    *reply = quorvel::Failure{error.what()};
  }
}
