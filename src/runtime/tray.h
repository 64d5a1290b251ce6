#pragma once

// The tray icon's menu and tooltip.
//
// Main thread only (tray work is the shell's main-thread work); other threads
// post a rebuild. The native language and the update status are each copied
// under their own lock, and no lock is held while the menu is installed.

#include <optional>
#include <string>
#include <string_view>

#include "common/guarded.h"
#include "common/result.h"
#include "locale/native_locale.h"
#include "runtime/update_status.h"

namespace quorvel {

namespace shell {
class Shell;
}

inline constexpr std::string_view kMainTrayId = "main";

// Menu item ids, as the tray menu handler receives them.
inline constexpr std::string_view kTrayItemOpen = "open";
inline constexpr std::string_view kTrayItemMark = "mark";
inline constexpr std::string_view kTrayItemQuit = "quit";
inline constexpr std::string_view kTrayItemUpdate = "update";

// A tray icon of the shell, named by its id.
struct TrayHandle {
  std::string id;
};

// The tray icon with the id "main", or none before the set-up step made it.
std::optional<TrayHandle> main_tray(shell::Shell& shell);

// Builds the menu [open, mark, quit] in the current native language, plus
// "update" while an update is available or ready, and installs it with the
// tooltip on the main tray icon. Returns the shell's first error; without a
// tray icon there is nothing to install and that is not an error.
Status build_tray_menu(shell::Shell& shell, Guarded<NativeLocale>& native_locale, Updates& updates);

// The unit of work that other threads post to the main thread after a change
// of the update status: `build_tray_menu`, its error dropped (the previous
// menu stays).
void rebuild_tray_menu(shell::Shell& shell, Guarded<NativeLocale>& native_locale, Updates& updates);

}  // namespace quorvel
