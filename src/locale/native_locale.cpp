#include "locale/native_locale.h"

#include "common/app.h"

namespace quorvel {

std::string current_native_locale(App& app) { return app.native_locale.lock()->code; }

}  // namespace quorvel
