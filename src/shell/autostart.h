#pragma once

// Start at login on a freedesktop.org desktop: an XDG autostart entry that
// runs this program with "--background" when the user logs in.
//
// Plain file operations; callable from any thread, but not concurrently with
// each other.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvel::shell {

// The installed desktop entry's id (its file name without ".desktop"); the
// autostart entry has the same file name and names the same icon.
inline constexpr std::string_view kDesktopEntryId = "com.quorvel.desktop";
inline constexpr std::string_view kAutostartFileName = "com.quorvel.desktop.desktop";

// $XDG_CONFIG_HOME/autostart/<file> (an absolute XDG_CONFIG_HOME only), else
// ~/.config/autostart/<file>. Fails when neither can be found.
Result<std::filesystem::path> autostart_entry_path();

// One argument quoted for the Exec key of a desktop entry: in double quotes,
// with ", `, $ and \ escaped, % doubled, and then the key file's own escaping
// of backslashes applied. Fails for text holding control characters or
// bytes that are not UTF-8.
Result<std::string> desktop_exec_argument(std::string_view argument);

// The text of the entry for `program`: Exec runs it with "--background";
// TryExec names it too, so that a session skips the entry once the program
// is uninstalled.
Result<std::string> autostart_entry_text(const std::filesystem::path& program);

// Writes the entry for this program's installed path (`running_program_path`,
// installation.h: the path that stays across updates), replacing any earlier
// one.
Status enable_autostart_entry();

// Removes the entry; a missing entry is fine.
Status disable_autostart_entry();

}  // namespace quorvel::shell
