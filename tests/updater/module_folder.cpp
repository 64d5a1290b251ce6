// The test executables live outside the program's folder: their helper
// programs are the build tree's.

#include "shell/modules.h"

namespace {

const bool kModuleFolderSet = [] {
  quorvel::shell::set_module_folder_for_tests(QUORVEL_TEST_MODULE_DIR);
  return true;
}();

}  // namespace
