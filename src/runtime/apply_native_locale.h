#pragma once

// Switching the language of the native texts (tray, overlay title,
// notifications) when the main page reports the user's language.

#include <string_view>

#include "common/guarded.h"
#include "common/result.h"

namespace quorvel {

namespace shell {
class Shell;
}
struct NativeLocale;
struct Updates;

// Resolves `requested` to one of the twelve codes and makes it the native
// language. Only the window `main` may ask ("Not allowed" otherwise). When
// the code is already in force nothing else happens. Otherwise, after storing
// it: rebuilds the tray menu and tooltip (its error is returned, the new
// language stays stored), retitles the overlay window and sends it
// "locale-changed" with the code; failures of those two are ignored.
//
// Main thread: the shell delivers commands there, and the tray and window work
// happens inline so that a tray failure can be the command's answer. The
// NativeLocale lock is released before any of that work.
Status apply_native_locale(shell::Shell& shell, Guarded<NativeLocale>& native_locale,
                           Updates& updates, std::string_view window_label,
                           std::string_view requested);

}  // namespace quorvel
