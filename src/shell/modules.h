#pragma once

// The program's loadable modules: the parts that bring large libraries for
// rare work (the chime's sound output), built as shared objects of their own
// and loaded the first time they are needed, so that a start maps none of
// those libraries. The module folder also holds helper programs (the
// updater's HTTPS client), found the same way.
//
// Modules are looked up only in the program's own module folder, found from
// the running executable: `QUORVEL_MODULE_DIR_FROM_BIN` (set by the build)
// beside its folder, as in an install tree, where the executable is in
// <prefix>/bin and the modules in <prefix>/<libdir>/quorvel. The build tree
// keeps the same layout. Never from a path the environment names.
//
// Thread-safety: any thread; each module is loaded once and stays loaded.

#include <filesystem>
#include <string>

#include "common/result.h"

namespace quorvel::shell {

// The folder the modules are loaded from.
std::filesystem::path module_folder();

// The address of `symbol` in the module file `module` ("quorvel-chime.so"),
// loading the module the first time; the loader's error text otherwise.
Result<void*> module_symbol(const std::string& module, const char* symbol);

// For tests, whose executables live elsewhere: load modules from `folder`
// instead. Call before the first `module_symbol`.
void set_module_folder_for_tests(std::filesystem::path folder);

}  // namespace quorvel::shell
