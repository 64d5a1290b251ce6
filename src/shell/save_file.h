#pragma once

// Saving a file the user asked for into one of their folders, the way a
// browser saves a download: under a free name, never over an existing file.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace quorvel::shell {

// Writes `text` into `folder` as a new file named `stem` + `extension`, or,
// when that name is taken, `stem` + " (1)" + `extension`, " (2)" and so on.
// Creates the folder when it is missing. The file is complete on disk when
// this returns its path; on failure (a folder that cannot be written, a full
// disk) nothing is left behind and the error is the system's reason. Any
// thread; two calls at once get different names.
// Creates `path` as a new file with `mode` (never opening what stands there
// already, a link included) and writes `bytes` whole, flushed to the disk
// when `flush` is set. Returns 0, or the errno of the failure (EEXIST when
// the name is taken); a file that could not be written whole is removed.
int create_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                    bool flush);

Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                            std::string_view stem, std::string_view extension,
                                            std::string_view text);

}  // namespace quorvel::shell
