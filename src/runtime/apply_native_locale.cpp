#include "runtime/apply_native_locale.h"

#include <string>

#include "common/window_labels.h"
#include "locale/messages.h"
#include "locale/native_locale.h"
#include "runtime/overlay_payloads.h"
#include "runtime/tray.h"
#include "runtime/update_status.h"
#include "shell/shell.h"

namespace quorvel {
namespace {

// The one sender of "locale-changed". The overlay also learns the language
// from every event it gets, so a failure here only delays that until the next.
void tell_overlay(shell::Shell& shell, const std::string& code) {
  if (shell.has_window(kOverlayLabel)) {
    (void)shell.set_title(kOverlayLabel, translate(code, "native.title"));
  }
  (void)shell.emit_to_window(kOverlayLabel, "locale-changed", locale_changed_payload(code));
}

}  // namespace

Status apply_native_locale(shell::Shell& shell, Guarded<NativeLocale>& native_locale,
                           Updates& updates, std::string_view window_label,
                           std::string_view requested) {
  if (window_label != kMainLabel) return Failure{"Not allowed"};
  const std::string code(resolve_locale(requested));
  {
    auto locale = native_locale.lock();
    if (locale->code == code) return ok_status();
    locale->code = code;
  }

  if (Status built = build_tray_menu(shell, native_locale, updates); !built) return built;
  tell_overlay(shell, code);
  return ok_status();
}

}  // namespace quorvel
