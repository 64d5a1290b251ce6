#include "runtime/apply_native_locale.h"

#include <string>

#include "common/app.h"
#include "common/window_labels.h"
#include "locale/messages.h"
#include "locale/native_locale.h"
#include "runtime/tray.h"
#include "shell/shell.h"

namespace quorvel {

Status apply_native_locale(App& app, std::string_view window_label, std::string_view requested) {
  if (window_label != kMainLabel) return Failure{"Not allowed"};
  const std::string code(resolve_locale(requested));
  {
    auto locale = app.native_locale.lock();
    if (locale->code == code) return ok_status();
    locale->code = code;
  }

  if (Status built = build_tray_menu(app.shell, app.native_locale, app.updates); !built)
    return built;

  // The overlay learns the language from every event it gets; a failure here
  // only delays that until the next one.
  if (app.shell.has_window(kOverlayLabel)) {
    (void)app.shell.set_title(kOverlayLabel, translate(code, "native.title"));
  }
  (void)app.shell.emit_to_window(kOverlayLabel, "locale-changed", shell::Json(code));
  return ok_status();
}

}  // namespace quorvel
