#pragma once

// The data folder holds the user's prayer log and location: no other account
// on the machine may read it. Whatever the umask, the folders the program
// keeps its data in are 0700 and the files in them 0600.

#include <filesystem>

#include "common/result.h"

namespace quorvel {

// Creates `folder` (missing parents with the usual mode, the folder itself
// 0700) and closes an existing one to others when it is this user's own
// folder. A link in its place (a data folder moved elsewhere) is used as it
// is: what it points to is never changed. Fails with the reason when the
// folder cannot be created.
Status make_private_folder(const std::filesystem::path& folder);

// Takes the group and other bits off `file` when it is a regular file of
// this user (not a link). Best effort: anything else is left alone.
void keep_private(const std::filesystem::path& file);

}  // namespace quorvel
