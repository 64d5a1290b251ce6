#pragma once

// Per-user folders of the desktop.

#include <filesystem>
#include <string>
#include <string_view>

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
// when HOME is unset), then the identifier. An account without any home
// gets "<identifier>-<uid>" in the shared temporary folder, created there
// and checked like the instance lock's folder; an empty path when that one
// is not a private folder of this user (another user could plant links in
// it), so that nothing is written there.
std::filesystem::path user_cache_dir(const std::string& identifier);

// The user's download folder as the XDG user directories name it
// (XDG_DOWNLOAD_DIR in user-dirs.dirs of the configuration folder, "$HOME/..."
// or an absolute path), else the home folder. Read anew on every call, so a
// change of the user's folders counts at once. Fails when neither is known.
// The backend behind `Shell::download_dir`; the program asks the shell.
Result<std::filesystem::path> user_download_dir();

// The folder `name` in the system's temporary folder ($TMPDIR, else /tmp),
// created when missing; an empty path unless it passes
// `ensure_private_folder`.
std::filesystem::path private_temporary_folder(const std::string& name);

// Whether a link in the place of a private folder may stand for it: only
// where no other user can have put the link (the user's runtime folder).
enum class FolderLink { kRefused, kFollowed };

// Creates `folder` (mode 0700) when missing, then succeeds only when it is a
// folder (not a link, unless `link` is kFollowed), belongs to this user and
// cannot be written by others; else the reason.
Status ensure_private_folder(const std::filesystem::path& folder,
                             FolderLink link = FolderLink::kRefused);

// Writes `bytes` as the file `path` without ever writing through what
// another process put there: any entry of that name is removed first (a link
// itself, never what it points to), then the file is created new
// (exclusively, not following links, mode 0600) and written whole. Fails
// with the reason; a partly written file is removed.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorvel::shell
