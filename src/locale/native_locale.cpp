#include "locale/native_locale.h"

namespace quorvel {

std::string current_native_locale(Guarded<NativeLocale>& native_locale) {
  return native_locale.lock()->code;
}

}  // namespace quorvel
