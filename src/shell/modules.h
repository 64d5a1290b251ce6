#pragma once

// The program's module folder: where the helper programs that bring large
// libraries for rare work live (the updater's HTTPS client, the chime's
// sound output; helper_process.h), so that the program itself maps none of
// those libraries.
//
// Helpers are looked up only in the program's own module folder, found from
// the running executable: `QUORVEL_MODULE_DIR_FROM_BIN` (set by the build)
// beside its folder, as in an install tree, where the executable is in
// <prefix>/bin and the helpers in <prefix>/<libdir>/quorvel. The build tree
// keeps the same layout. Never from a path the environment names.
//
// Thread-safety: any thread.

#include <filesystem>

namespace quorvel::shell {

// The folder the helpers are started from.
std::filesystem::path module_folder();

// For tests, whose executables live elsewhere: start helpers from `folder`
// instead.
void set_module_folder_for_tests(std::filesystem::path folder);

}  // namespace quorvel::shell
