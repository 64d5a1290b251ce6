# Helper programs: the program starts them for rare work whose libraries are
# large (src/shell/helper_process.h), so that it never maps those libraries.
#
# Installed: the program in ${CMAKE_INSTALL_BINDIR}, the helpers in
# ${QUORVEL_MODULE_INSTALL_DIR} (${CMAKE_INSTALL_LIBDIR}/quorvel). The program
# finds them by the path from its own folder to that one, which the build
# tree repeats: the program is built in src/main, so the helpers go to
# src/main/<that path>.
include(GNUInstallDirs)
set(QUORVEL_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/quorvel")
file(RELATIVE_PATH QUORVEL_MODULE_DIR_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}"
  "/prefix/${QUORVEL_MODULE_INSTALL_DIR}")
cmake_path(ABSOLUTE_PATH QUORVEL_MODULE_DIR_FROM_BIN
  BASE_DIRECTORY "${PROJECT_BINARY_DIR}/src/main" NORMALIZE
  OUTPUT_VARIABLE QUORVEL_MODULE_BUILD_DIR)

# quorvel_helper(<target> <file name> SOURCES ... LIBS ...): a helper program
# built into the build tree's module folder. Its `main` greets the program
# first (src/shell/helper_greeting.h).
function(quorvel_helper target file_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE quorvel_options quorvel_helper_greeting ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${file_name}"
    RUNTIME_OUTPUT_DIRECTORY "${QUORVEL_MODULE_BUILD_DIR}")
endfunction()
