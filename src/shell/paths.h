#pragma once

// Per-user folders of the desktop.

#include <filesystem>

#include "common/result.h"

namespace quorvel::shell {

// The roaming application-data folder: the folder that "APPDATA" names when
// it is set (tests always set it), else $XDG_DATA_HOME (an absolute one only),
// else ~/.local/share. Fails with the reason when none of them can be read.
Result<std::filesystem::path> roaming_data_dir();

// The per-user configuration folder: $XDG_CONFIG_HOME (an absolute one only),
// else ~/.config. Fails with the reason when neither can be read.
Result<std::filesystem::path> user_config_dir();

// The per-user cache folder of the program with the given identifier:
// $XDG_CACHE_HOME (an absolute one only), else ~/.cache (the account's home
// when HOME is unset), then the identifier.
std::filesystem::path user_cache_dir(const std::string& identifier);

// The user's download folder as the XDG user directories name it
// (XDG_DOWNLOAD_DIR in user-dirs.dirs of the configuration folder, "$HOME/..."
// or an absolute path), else the home folder. Read anew on every call, so a
// change of the user's folders counts at once. Fails when neither is known.
Result<std::filesystem::path> user_download_dir();

}  // namespace quorvel::shell
