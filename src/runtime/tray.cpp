#include "runtime/tray.h"

#include <vector>

#include "locale/messages.h"
#include "locale/native_locale.h"
#include "runtime/update_status.h"
#include "shell/shell.h"

namespace quorvel {

std::optional<TrayHandle> main_tray(shell::Shell& shell) {
  const std::string id(kMainTrayId);
  if (!shell.has_tray(id)) return std::nullopt;
  return TrayHandle{id};
}

Status build_tray_menu(shell::Shell& shell, Guarded<NativeLocale>& native_locale,
                       Updates& updates) {
  const std::string language = current_native_locale(native_locale);
  std::vector<shell::MenuItem> items = {
      {std::string(kTrayItemOpen), translate(language, "native.show")},
      {std::string(kTrayItemMark), translate(language, "overlay.mark")},
      {std::string(kTrayItemQuit), translate(language, "native.quit")},
  };

  const UpdateStatus status = updater_status_snapshot(updates);
  if (status.phase == UpdatePhase::kAvailable) {
    items.push_back(
        {std::string(kTrayItemUpdate),
         translate(language, "updates.trayUpdate", {{"version", status.version.value_or("")}})});
  } else if (status.phase == UpdatePhase::kReady) {
    items.push_back({std::string(kTrayItemUpdate), translate(language, "updates.restart")});
  }

  const std::optional<TrayHandle> tray = main_tray(shell);
  if (!tray) return ok_status();
  if (Status set = shell.set_tray_menu(tray->id, items); !set) return set;
  return shell.set_tray_tooltip(tray->id, translate(language, "native.title"));
}

void rebuild_tray_menu(shell::Shell& shell, Guarded<NativeLocale>& native_locale,
                       Updates& updates) {
  (void)build_tray_menu(shell, native_locale, updates);
}

}  // namespace quorvel
